#pragma once
// Unit webservice: the full description of the gateway's SOAP interface
// WebServiceSoap (37 operations) and the records its operations exchange.
// Nothing in the program invokes it; it is registered at start-up.

#include <memory>
#include <string_view>
#include <vector>

#include "service/InvokeRegistry.h"
#include "service/WebServiceLists.h"

namespace service::webservice {

#define SERVICE_DECLARE_FIELD(Type, name) Type name{};

/// Account information; every value, balances and dates included, is text.
class RegistryInfo : public TRemotable {
  public:
    WEBSERVICE_REGISTRYINFO_PROPERTIES(SERVICE_DECLARE_FIELD)

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

/// One received message.
class MOBody : public TRemotable {
  public:
    WEBSERVICE_MOBODY_PROPERTIES(SERVICE_DECLARE_FIELD)

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

/// One service type entry.
class SPTypeBody : public TRemotable {
  public:
    WEBSERVICE_SPTYPEBODY_PROPERTIES(SERVICE_DECLARE_FIELD)

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

/// One status report item.
class Body : public TRemotable {
  public:
    WEBSERVICE_BODY_PROPERTIES(SERVICE_DECLARE_FIELD)

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

/// Growable arrays of references to records; a slot may be empty (nullptr).
/// Whoever holds the array owns the records in it.
using ArrayOfMOBody = std::vector<std::unique_ptr<MOBody>>;
using ArrayOfSPTypeBody = std::vector<std::unique_ptr<SPTypeBody>>;
using ArrayOfBody = std::vector<std::unique_ptr<Body>>;

/// The descriptions of the three array types.
const TypeInfo& ArrayOfMOBodyType();
const TypeInfo& ArrayOfSPTypeBodyType();
const TypeInfo& ArrayOfBodyType();

/// One batch of status report items. The report owns the items of `bodys`.
class Report : public TRemotable {
  public:
    WEBSERVICE_REPORT_PROPERTIES(SERVICE_DECLARE_FIELD)

    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    /// Destroys every item of `bodys` that is set, once each, first to last,
    /// skipping empty slots; then empties `bodys`.
    ~Report() override;

    static const TypeInfo& StaticType();
    const TypeInfo& RemotableType() const override;
};

#undef SERVICE_DECLARE_FIELD

#define SERVICE_DECLARE_PARAM(Type, name) ParamOf<Type> name
#define SERVICE_DECLARE_OPERATION(name, Result, ...) virtual ResultOf<Result> name(__VA_ARGS__) = 0;

/// The gateway's SOAP interface, full form. Text parameters are taken by
/// const reference, numbers by value; record results come back owned.
class WebServiceSoap : public IInvokable {
  public:
    WEBSERVICE_OPERATIONS(SERVICE_DECLARE_OPERATION, SERVICE_DECLARE_PARAM)
};

#undef SERVICE_DECLARE_OPERATION
#undef SERVICE_DECLARE_PARAM

/// The description of WebServiceSoap: its 37 operations in declared order.
const InterfaceInfo& WebServiceSoapInfo();

/// Registers WebServiceSoap (WSDL encoding "utf-8", SOAP action
/// `serviceNamespace` + operation name) and the eight record and array types,
/// all under `serviceNamespace` with their own names as XML type names.
/// Meant to run once per run, before RegisterWebservice1; a second call on the
/// same registry throws RegistrationError and leaves the registry unchanged.
void RegisterWebservice(InvokeRegistry& registry, std::string_view serviceNamespace);

}  // namespace service::webservice
