/*
 * Fills the registry that service::Registry() hands out by reference with both contract
 * descriptions, under the one namespace the settings give.
 */
#include "appcore/RegisterContracts.h"

#include "service/InvokeRegistry.h"
#include "service/webservice.h"
#include "service/webservice1.h"

namespace app {

void RegisterContracts(const fax::ServiceSettings& settings) {
    service::InvokeRegistry& registry = service::Registry();
    service::webservice::RegisterWebservice(registry, settings.ServiceNamespace);
    service::webservice1::RegisterWebservice1(registry, settings.ServiceNamespace);
}

}  // namespace app
