/*
 * Builds the compile-time description of the full WebServiceSoap and its record types, then hands
 * it to an InvokeRegistry. Member pointers supply the C++ types and string literals the wire
 * names; each finished table is bound to its type through a Description specialisation, where
 * later tables find it. The accessors and RegisterWebservice use the same constant objects, so
 * both show one description.
 */
#include "service/webservice.h"

#include <string>

namespace service::webservice {

namespace {

constexpr std::string_view kUnit = "webservice";

// The description of each contract type this unit's declarations use, in
// dependency order: a table may only name descriptions above it, and a type
// with none stops the build.
template <class T>
struct Description : BuiltinDescription<T> {};

// The property table comes ready-made from the header, where built-in descriptions suffice because
// every field is Text.
constexpr TypeInfo kRegistryInfo =
    RecordType<RegistryInfo>("RegistryInfo", kUnit, kRegistryInfoProperties);
template <>
struct Description<RegistryInfo> : Describes<kRegistryInfo> {};

constexpr auto kMOBodyProperties = Properties<Description>(
    Field<&MOBody::total_num>("total_num"), Field<&MOBody::this_num>("this_num"),
    Field<&MOBody::recvtel>("recvtel"), Field<&MOBody::sender>("sender"),
    Field<&MOBody::content>("content"), Field<&MOBody::recdate>("recdate"));
constexpr TypeInfo kMOBody = RecordType<MOBody>("MOBody", kUnit, kMOBodyProperties);
// The element description is passed in directly, so MOBody itself needs no Description
// specialisation; only the array appears in an operation's signature.
constexpr TypeInfo kArrayOfMOBody = ArrayType<ArrayOfMOBody>("ArrayOfMOBody", kUnit, kMOBody);
template <>
struct Description<ArrayOfMOBody> : Describes<kArrayOfMOBody> {};

constexpr auto kSPTypeBodyProperties = Properties<Description>(
    Field<&SPTypeBody::command>("command"), Field<&SPTypeBody::stype>("stype"),
    Field<&SPTypeBody::fee>("fee"), Field<&SPTypeBody::maxfee>("maxfee"),
    Field<&SPTypeBody::content>("content"), Field<&SPTypeBody::gatetype>("gatetype"));
constexpr TypeInfo kSPTypeBody = RecordType<SPTypeBody>("SPTypeBody", kUnit, kSPTypeBodyProperties);
constexpr TypeInfo kArrayOfSPTypeBody =
    ArrayType<ArrayOfSPTypeBody>("ArrayOfSPTypeBody", kUnit, kSPTypeBody);
template <>
struct Description<ArrayOfSPTypeBody> : Describes<kArrayOfSPTypeBody> {};

constexpr auto kBodyProperties = Properties<Description>(
    Field<&Body::id>("id"), Field<&Body::recvtel>("recvtel"), Field<&Body::sender>("sender"),
    Field<&Body::content>("content"), Field<&Body::recdate>("recdate"));
constexpr TypeInfo kBody = RecordType<Body>("Body", kUnit, kBodyProperties);
constexpr TypeInfo kArrayOfBody = ArrayType<ArrayOfBody>("ArrayOfBody", kUnit, kBody);
// Has to precede kReportProperties, whose bodys field is of this array type.
template <>
struct Description<ArrayOfBody> : Describes<kArrayOfBody> {};

constexpr auto kReportProperties =
    Properties<Description>(Field<&Report::result>("result"),
                            Field<&Report::total_num>("total_num"), Field<&Report::bodys>("bodys"));
constexpr TypeInfo kReport = RecordType<Report>("Report", kUnit, kReportProperties);
template <>
struct Description<Report> : Describes<kReport> {};

// Placed after every specialisation because the rows use those types as results: RECSMS returns
// ArrayOfMOBody, for example, and REPORT a Report.
constexpr auto kOperations = Operations<Description>(kWebServiceSoapRows);
constexpr InterfaceInfo kWebServiceSoap{"WebServiceSoap", kWebServiceSoapGuid, kUnit, kOperations};

}  // namespace

const TypeInfo& RegistryInfo::StaticType() {
    return kRegistryInfo;
}
const TypeInfo& MOBody::StaticType() {
    return kMOBody;
}
const TypeInfo& SPTypeBody::StaticType() {
    return kSPTypeBody;
}
const TypeInfo& Body::StaticType() {
    return kBody;
}
const TypeInfo& Report::StaticType() {
    return kReport;
}

// The array types are aliases of std::vector and cannot carry a static StaticType, hence free
// functions.
const TypeInfo& ArrayOfMOBodyType() {
    return kArrayOfMOBody;
}
const TypeInfo& ArrayOfSPTypeBodyType() {
    return kArrayOfSPTypeBody;
}
const TypeInfo& ArrayOfBodyType() {
    return kArrayOfBody;
}

// The standard does not fix the order in which a vector destroys its elements, so the loop does.
// With slots {a, null, b} it destroys a, passes over the empty slot, then destroys b.
Report::~Report() {
    for (auto& item : bodys) {
        item.reset();
    }
    // By now every slot is null, so this only brings the size to zero.
    bodys.clear();
}

const InterfaceInfo& WebServiceSoapInfo() {
    return kWebServiceSoap;
}

void RegisterSoapInterface(InvokeRegistry& registry, const InterfaceInfo& info,
                           std::string_view serviceNamespace) {
    registry.RegisterInterface(info, serviceNamespace, "utf-8");
    // No separator is inserted: "urn:demo/" gives "urn:demo/%operationName%", so any slash must
    // already end the namespace. The copy to std::string is what allows the concatenation.
    registry.RegisterDefaultSoapAction(info, std::string(serviceNamespace) + "%operationName%");
}

// Nothing is caught here, so an exception from one registration skips those after it. Each element
// class is registered before its array, and Body with its array before Report, which contains
// them.
void RegisterWebservice(InvokeRegistry& registry, std::string_view serviceNamespace) {
    RegisterSoapInterface(registry, kWebServiceSoap, serviceNamespace);
    registry.RegisterClass(kRegistryInfo, serviceNamespace, "RegistryInfo");
    registry.RegisterClass(kMOBody, serviceNamespace, "MOBody");
    registry.RegisterNonClassType(kArrayOfMOBody, serviceNamespace, "ArrayOfMOBody");
    registry.RegisterClass(kSPTypeBody, serviceNamespace, "SPTypeBody");
    registry.RegisterNonClassType(kArrayOfSPTypeBody, serviceNamespace, "ArrayOfSPTypeBody");
    registry.RegisterClass(kBody, serviceNamespace, "Body");
    registry.RegisterNonClassType(kArrayOfBody, serviceNamespace, "ArrayOfBody");
    registry.RegisterClass(kReport, serviceNamespace, "Report");
}

}  // namespace service::webservice
