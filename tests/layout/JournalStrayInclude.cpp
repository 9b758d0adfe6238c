// Compiled with the journal library's include paths only. The first include
// must be found; the second must not, because the store sits under the
// application layer and never reaches up into it.
#include "journal/Journal.h"
#include "appcore/SendJob.h"
