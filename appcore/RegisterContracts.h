#pragma once
// Start-up step 1: the service contract descriptions are
// registered with the SOAP runtime, the full form (webservice) before the
// reduced one (webservice1). Nothing else depends on these registrations.

#include "fax/ServiceSettings.h"

namespace app {

/// Registers both contract descriptions under settings.ServiceNamespace.
void RegisterContracts(const fax::ServiceSettings& settings);

}  // namespace app
