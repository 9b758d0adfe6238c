#pragma once
// Unit webservice1: the reduced description of the gateway's SOAP interface
// WebServiceSoap (12 operations) and its own RegistryInfo. It shares the
// interface's name and identifier with unit webservice, and RegistryInfo's
// XML type name; the registry keeps both (see InvokeRegistry).

#include <string_view>

#include "service/InvokeRegistry.h"
#include "service/WebServiceLists.h"

namespace service::webservice1 {

#define SERVICE_DECLARE_FIELD(Type, name) Type name{};

/// Account information, the same 22 text properties as webservice::RegistryInfo
/// but a class of its own.
class RegistryInfo : public TRemotable {
  public:
    WEBSERVICE_REGISTRYINFO_PROPERTIES(SERVICE_DECLARE_FIELD)

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

#undef SERVICE_DECLARE_FIELD

#define SERVICE_DECLARE_PARAM(Type, name) ParamOf<Type> name
#define SERVICE_DECLARE_OPERATION(name, Result, ...) virtual ResultOf<Result> name(__VA_ARGS__) = 0;

/// The gateway's SOAP interface, reduced form: no mdAudioSend, no mdFaxSend,
/// and report takes an Int64 maxid and returns text.
class WebServiceSoap : public IInvokable {
  public:
    WEBSERVICE1_OPERATIONS(SERVICE_DECLARE_OPERATION, SERVICE_DECLARE_PARAM)
};

#undef SERVICE_DECLARE_OPERATION
#undef SERVICE_DECLARE_PARAM

/// The description of this unit's WebServiceSoap: its 12 operations in
/// declared order.
const InterfaceInfo& WebServiceSoapInfo();

/// Registers this unit's WebServiceSoap exactly as RegisterWebservice does the
/// full one, and its RegistryInfo under `serviceNamespace` as "RegistryInfo".
/// Meant to run once per run, after RegisterWebservice; a second call on the
/// same registry throws RegistrationError and leaves the registry unchanged.
void RegisterWebservice1(InvokeRegistry& registry, std::string_view serviceNamespace);

}  // namespace service::webservice1
