#include "service/webservice.h"

#include <string>

namespace service::webservice {

namespace {

constexpr std::string_view kUnit = "webservice";

// The description of each C++ type the lists of this unit name. Only types an
// operation or property names need an entry; a missing one stops the build.
template <class T>
constexpr const TypeInfo* kDescriptor = kBuiltinType<T>;

template <class T>
consteval const TypeInfo* Described() {
    static_assert(kDescriptor<T> != nullptr, "a type in the lists has no description");
    return kDescriptor<T>;
}

#define SERVICE_PROPERTY_ROW(Type, name) MakeProperty<&Self::name>(#name, Described<Type>()),

// Declared in dependency order: a table may only name descriptions above it.

namespace registry_info {
using Self = RegistryInfo;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_REGISTRYINFO_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "RegistryInfo", kUnit, nullptr, kProperties};
}  // namespace registry_info
template <>
constexpr const TypeInfo* kDescriptor<RegistryInfo> = &registry_info::kType;

namespace mo_body {
using Self = MOBody;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_MOBODY_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "MOBody", kUnit, nullptr, kProperties};
constexpr TypeInfo kArrayType{TypeKind::Array, "ArrayOfMOBody", kUnit, &kType};
}  // namespace mo_body
template <>
constexpr const TypeInfo* kDescriptor<ArrayOfMOBody> = &mo_body::kArrayType;

namespace sp_type_body {
using Self = SPTypeBody;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_SPTYPEBODY_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "SPTypeBody", kUnit, nullptr, kProperties};
constexpr TypeInfo kArrayType{TypeKind::Array, "ArrayOfSPTypeBody", kUnit, &kType};
}  // namespace sp_type_body
template <>
constexpr const TypeInfo* kDescriptor<ArrayOfSPTypeBody> = &sp_type_body::kArrayType;

namespace body {
using Self = Body;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_BODY_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "Body", kUnit, nullptr, kProperties};
constexpr TypeInfo kArrayType{TypeKind::Array, "ArrayOfBody", kUnit, &kType};
}  // namespace body
template <>
constexpr const TypeInfo* kDescriptor<ArrayOfBody> = &body::kArrayType;

namespace report {
using Self = Report;
constexpr PropertyInfo kProperties[] = {WEBSERVICE_REPORT_PROPERTIES(SERVICE_PROPERTY_ROW)};
constexpr TypeInfo kType{TypeKind::Class, "Report", kUnit, nullptr, kProperties};
}  // namespace report
template <>
constexpr const TypeInfo* kDescriptor<Report> = &report::kType;

#undef SERVICE_PROPERTY_ROW

#define SERVICE_PARAM_ROW(Type, name) \
    ParamInfo {                       \
#name, Described < Type>()    \
    }
#define SERVICE_PARAM_TABLE(name, Result, ...) constexpr ParamInfo kParams_##name[] = {__VA_ARGS__};
#define SERVICE_OPERATION_ROW(name, Result, ...) \
    OperationInfo{#name, kParams_##name, Described<Result>()},
#define SERVICE_IGNORE_PARAM(Type, name)

WEBSERVICE_OPERATIONS(SERVICE_PARAM_TABLE, SERVICE_PARAM_ROW)
constexpr OperationInfo kOperations[] = {
    WEBSERVICE_OPERATIONS(SERVICE_OPERATION_ROW, SERVICE_IGNORE_PARAM)};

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
const TypeInfo& MOBody::StaticType() {
    return mo_body::kType;
}
const TypeInfo& MOBody::RemotableType() const {
    return StaticType();
}
const TypeInfo& SPTypeBody::StaticType() {
    return sp_type_body::kType;
}
const TypeInfo& SPTypeBody::RemotableType() const {
    return StaticType();
}
const TypeInfo& Body::StaticType() {
    return body::kType;
}
const TypeInfo& Body::RemotableType() const {
    return StaticType();
}
const TypeInfo& Report::StaticType() {
    return report::kType;
}
const TypeInfo& Report::RemotableType() const {
    return StaticType();
}

const TypeInfo& ArrayOfMOBodyType() {
    return mo_body::kArrayType;
}
const TypeInfo& ArrayOfSPTypeBodyType() {
    return sp_type_body::kArrayType;
}
const TypeInfo& ArrayOfBodyType() {
    return body::kArrayType;
}

Report::~Report() {
    for (auto& item : bodys) {
        item.reset();
    }
    bodys.clear();
}

const InterfaceInfo& WebServiceSoapInfo() {
    return kWebServiceSoap;
}

void RegisterWebservice(InvokeRegistry& registry, std::string_view serviceNamespace) {
    registry.RegisterInterface(kWebServiceSoap, serviceNamespace, "utf-8");
    registry.RegisterDefaultSoapAction(kWebServiceSoap,
                                       std::string(serviceNamespace) + "%operationName%");
    registry.RegisterClass(registry_info::kType, serviceNamespace, "RegistryInfo");
    registry.RegisterClass(mo_body::kType, serviceNamespace, "MOBody");
    registry.RegisterNonClassType(mo_body::kArrayType, serviceNamespace, "ArrayOfMOBody");
    registry.RegisterClass(sp_type_body::kType, serviceNamespace, "SPTypeBody");
    registry.RegisterNonClassType(sp_type_body::kArrayType, serviceNamespace, "ArrayOfSPTypeBody");
    registry.RegisterClass(body::kType, serviceNamespace, "Body");
    registry.RegisterNonClassType(body::kArrayType, serviceNamespace, "ArrayOfBody");
    registry.RegisterClass(report::kType, serviceNamespace, "Report");
}

}  // namespace service::webservice
