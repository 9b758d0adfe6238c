#include "service/webservice1.h"

#include <string>

namespace service::webservice1 {

namespace {

constexpr std::string_view kUnit = "webservice1";

// The description of each C++ type the lists of this unit name; a missing one
// stops the build.
template <class T>
constexpr const TypeInfo* kDescriptor = kBuiltinType<T>;

template <class T>
consteval const TypeInfo* Described() {
    static_assert(kDescriptor<T> != nullptr, "a type in the lists has no description");
    return kDescriptor<T>;
}

#define SERVICE_PROPERTY_ROW(Type, name) MakeProperty<&Self::name>(#name, Described<Type>()),

namespace registry_info {
using Self = RegistryInfo;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_REGISTRYINFO_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "RegistryInfo", kUnit, nullptr, kProperties};
}  // namespace registry_info
template <>
constexpr const TypeInfo* kDescriptor<RegistryInfo> = &registry_info::kType;

#undef SERVICE_PROPERTY_ROW

#define SERVICE_PARAM_ROW(Type, name) \
    ParamInfo {                       \
#name, Described < Type>()    \
    }
#define SERVICE_PARAM_TABLE(name, Result, ...) constexpr ParamInfo kParams_##name[] = {__VA_ARGS__};
#define SERVICE_OPERATION_ROW(name, Result, ...) \
    OperationInfo{#name, kParams_##name, Described<Result>()},
#define SERVICE_IGNORE_PARAM(Type, name)

WEBSERVICE1_OPERATIONS(SERVICE_PARAM_TABLE, SERVICE_PARAM_ROW)
constexpr OperationInfo kOperations[] = {
    WEBSERVICE1_OPERATIONS(SERVICE_OPERATION_ROW, SERVICE_IGNORE_PARAM)};

#undef SERVICE_PARAM_ROW
#undef SERVICE_PARAM_TABLE
#undef SERVICE_OPERATION_ROW
#undef SERVICE_IGNORE_PARAM

constexpr InterfaceInfo kWebServiceSoap{"WebServiceSoap", kWebServiceSoapGuid, kUnit, kOperations};

}  // namespace

const TypeInfo& RegistryInfo::StaticType() {
    return registry_info::kType;
}
const TypeInfo& RegistryInfo::RemotableType() const {
    return StaticType();
}

const InterfaceInfo& WebServiceSoapInfo() {
    return kWebServiceSoap;
}

void RegisterWebservice1(InvokeRegistry& registry, std::string_view serviceNamespace) {
    registry.RegisterInterface(kWebServiceSoap, serviceNamespace, "utf-8");
    registry.RegisterDefaultSoapAction(kWebServiceSoap,
                                       std::string(serviceNamespace) + "%operationName%");
    registry.RegisterClass(registry_info::kType, serviceNamespace, "RegistryInfo");
}

}  // namespace service::webservice1
