#pragma once
// Unit webservice1: the reduced description of the gateway's SOAP interface
// WebServiceSoap (12 operations) and its own RegistryInfo. It shares the
// interface's name and identifier with unit webservice, and RegistryInfo's
// XML type name; the registry keeps both (see InvokeRegistry).

#include <memory>
#include <string_view>

#include "service/InvokeRegistry.h"
#include "service/webservice.h"

namespace service::webservice1 {

/// Account information, the same 22 text properties as webservice::RegistryInfo
/// but a class of its own.
class RegistryInfo : public Record<RegistryInfo>, public webservice::RegistryInfoFields {
  public:
    static const TypeInfo& StaticType();
};

/// The gateway's SOAP interface, reduced form: the common operations of the
/// full form, its own report (an Int64 maxid, text back) and a GetAllInfo
/// returning this unit's RegistryInfo; no mdAudioSend, no mdFaxSend.
class WebServiceSoap : public webservice::CommonSoap {
  public:
    virtual Text report(const Text& sn, const Text& pwd, Int64 maxid) = 0;
    virtual std::unique_ptr<RegistryInfo> GetAllInfo(const Text& sn, const Text& pwd) = 0;
};

/// The description of this unit's WebServiceSoap: its 12 operations in
/// declared order.
const InterfaceInfo& WebServiceSoapInfo();

/// Registers this unit's WebServiceSoap exactly as RegisterWebservice does the
/// full one, and its RegistryInfo under `serviceNamespace` as "RegistryInfo".
/// Meant to run once per run, after RegisterWebservice; a second call on the
/// same registry throws RegistrationError and leaves the registry unchanged.
void RegisterWebservice1(InvokeRegistry& registry, std::string_view serviceNamespace);

}  // namespace service::webservice1
