// Compiled with the fax library's include paths only. The first include must
// be found; the second must not, because the fax core may not use service/.
#include "fax/ReplyText.h"
#include "service/webservice.h"
