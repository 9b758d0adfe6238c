#include "service/webservice1.h"

#include <tuple>

namespace service::webservice1 {

namespace {

constexpr std::string_view kUnit = "webservice1";

// Besides the built-in types, only this unit's RegistryInfo has a description.
constexpr TypeInfo kRegistryInfo =
    RecordType<RegistryInfo>("RegistryInfo", kUnit, webservice::kRegistryInfoProperties);
template <class T>
struct Description : BuiltinDescription<T> {};
template <>
struct Description<RegistryInfo> : Describes<kRegistryInfo> {};

// The full form's rows: the common operations' as they are, GetAllInfo's for
// this unit's declaration (which returns this unit's RegistryInfo); only
// report is this unit's own.
constexpr const auto& kFull = webservice::kWebServiceSoapRows;
constexpr std::tuple kRows{
    RowOf<&WebServiceSoap::mt>(kFull),
    RowOf<&WebServiceSoap::mdSmsSend>(kFull),
    RowOf<&WebServiceSoap::mo>(kFull),
    RowOf<&WebServiceSoap::mo2>(kFull),
    Operation<&WebServiceSoap::report>("report", {"sn", "pwd", "maxid"}),
    RowOf<&WebServiceSoap::msgid>(kFull),
    RowOf<&WebServiceSoap::balance>(kFull),
    RowOf<&WebServiceSoap::gxmt>(kFull),
    RowOf<&WebServiceSoap::fileMT>(kFull),
    RowOf<&WebServiceSoap::mmsFileMT>(kFull),
    RowOf<&WebServiceSoap::mdMmsSend>(kFull),
    RowOf<&WebServiceSoap::GetAllInfo, &webservice::WebServiceSoap::GetAllInfo>(kFull),
};

constexpr auto kOperations = Operations<Description>(kRows);
constexpr InterfaceInfo kWebServiceSoap{"WebServiceSoap", kWebServiceSoapGuid, kUnit, kOperations};

}  // namespace

const TypeInfo& RegistryInfo::StaticType() {
    return kRegistryInfo;
}

const InterfaceInfo& WebServiceSoapInfo() {
    return kWebServiceSoap;
}

void RegisterWebservice1(InvokeRegistry& registry, std::string_view serviceNamespace) {
    webservice::RegisterSoapInterface(registry, kWebServiceSoap, serviceNamespace);
    registry.RegisterClass(kRegistryInfo, serviceNamespace, "RegistryInfo");
}

}  // namespace service::webservice1
