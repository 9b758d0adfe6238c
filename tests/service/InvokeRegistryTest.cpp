// The registry itself, on a small description of its own: SOAP action
// templates, refused registrations, and property access of every value type.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "service/InvokeRegistry.h"

namespace {

using service::InvokeRegistry;
using service::TRemotable;
using service::TypeInfo;

constexpr service::ParamInfo kPingParams[] = {{"host", &service::kTextType}};
constexpr service::OperationInfo kOperations[] = {{"Ping", kPingParams, &service::kTextType}};
// The third string is the unit name that the registry quotes in its messages, as in "interface
// Pinger of unit probe", so changing it breaks the expected texts below.
constexpr service::InterfaceInfo kPinger{"Pinger", "{00000000-0000-0000-0000-000000000001}",
                                         "probe", kOperations};

// A record with one 64-bit integer and one floating-point field, the value types whose precision
// is easiest to lose on the way through property access.
class Sample : public TRemotable {
  public:
    service::Int64 big = 0;
    service::Double ratio = 0;

    const TypeInfo& RemotableType() const override;
};

// Each entry ties a member pointer to the name used for access at run time. The order matters: the
// registry is expected to hand the properties back as "big", then "ratio".
constexpr service::PropertyInfo kSampleProperties[] = {
    service::MakeProperty<&Sample::big>("big", &service::kInt64Type),
    service::MakeProperty<&Sample::ratio>("ratio", &service::kDoubleType),
};
constexpr TypeInfo kSampleType{service::TypeKind::Class, "Sample", "probe", nullptr,
                               kSampleProperties};
// The array type points at its element type, in the slot that is null for the record class above.
constexpr TypeInfo kSampleArrayType{service::TypeKind::Array, "ArrayOfSample", "probe",
                                    &kSampleType};

// Defined only here because the pieces depend on each other: the property table needs the complete
// class for its member pointers, and the type description needs the table.
const TypeInfo& Sample::RemotableType() const {
    return kSampleType;
}

constexpr std::string_view kProbeNs = "urn:probe:";

TEST(ServiceRegistry, SoapActionFillsEveryPlaceholderOfTheTemplate) {
    struct Case {
        std::string_view actionTemplate;
        std::string_view expected;
    };
    // The placeholder is matched with exact case and replaced wherever it occurs, so
    // "%operationName%/%operationName%" gives "Ping/Ping" while "%operationname%" stays as
    // written. A template without a placeholder, even an empty one, comes back unchanged.
    const Case cases[] = {
        {"urn:probe:%operationName%", "urn:probe:Ping"},
        {"%operationName%", "Ping"},
        {"urn:probe:fixed", "urn:probe:fixed"},
        {"%operationName%/%operationName%", "Ping/Ping"},
        {"urn:probe:%operationname%", "urn:probe:%operationname%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionTemplate);
        // Each case needs a fresh registry, since a second default action for the same interface
        // is refused. The interface has to be registered before its action.
        InvokeRegistry registry;
        registry.RegisterInterface(kPinger, kProbeNs, "utf-8");
        registry.RegisterDefaultSoapAction(kPinger, c.actionTemplate);
        const auto found = registry.FindInterfaces("Pinger", kProbeNs);
        // An assertion that stops the test, because the next line indexes the first element.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(registry.SoapAction(*found[0], "Ping"), c.expected);
    }
}

TEST(ServiceRegistry, WithoutADefaultActionTheSoapActionIsEmpty) {
    InvokeRegistry registry;
    registry.RegisterInterface(kPinger, kProbeNs, "utf-8", "probe interface", "PingerPort");
    const auto found = registry.FindInterfaces("Pinger", kProbeNs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->documentation, "probe interface");
    EXPECT_EQ(found[0]->externalName, "PingerPort");
    EXPECT_EQ(registry.SoapAction(*found[0], "Ping"), "");
    // A missing default action gives an empty string, but an unknown operation still throws.
    // "ping" differs from "Ping" only in case, so operation names are case-sensitive.
    EXPECT_THROW(registry.SoapAction(*found[0], "ping"), service::UnknownNameError);
}

// One look-up after a refused registration: how many entries it must find.
struct Lookup {
    bool interface;  // else a type
    std::string_view name;
    std::string_view ns;
    std::size_t count;
};

std::size_t Found(const InvokeRegistry& registry, const Lookup& lookup) {
    return lookup.interface ? registry.FindInterfaces(lookup.name, lookup.ns).size()
                            : registry.FindTypes(lookup.name, lookup.ns).size();
}

TEST(ServiceRegistry, RefusedRegistrationsSayWhyAndAddNothing) {
    struct Case {
        std::string_view label;
        // Runs any preparatory registrations first and the refused one last, all on the registry
        // passed in.
        std::function<void(InvokeRegistry&)> act;
        std::string message;
        // What the registry holds afterwards: exactly what the steps before the
        // refused one registered, and nothing under the refused one's names.
        std::vector<Lookup> after;
    };
    const Case cases[] = {
        {"action before interface",
         [](InvokeRegistry& r) { r.RegisterDefaultSoapAction(kPinger, "a"); },
         "interface Pinger of unit probe is not registered; register it before its SOAP action",
         {{true, "Pinger", kProbeNs, 0}}},
        {"second default action",
         [](InvokeRegistry& r) {
             r.RegisterInterface(kPinger, kProbeNs, "utf-8");
             r.RegisterDefaultSoapAction(kPinger, "a");
             r.RegisterDefaultSoapAction(kPinger, "b");
         },
         "interface Pinger of unit probe already has a default SOAP action",
         {{true, "Pinger", kProbeNs, 1}}},
        {"interface twice, even under another namespace",
         [](InvokeRegistry& r) {
             r.RegisterInterface(kPinger, kProbeNs, "utf-8");
             // The description identifies the interface, not its namespace, so the second call is
             // refused, and a look-up under "urn:other:" must find nothing.
             r.RegisterInterface(kPinger, "urn:other:", "utf-8");
         },
         "interface Pinger of unit probe is already registered",
         {{true, "Pinger", kProbeNs, 1}, {true, "Pinger", "urn:other:", 0}}},
        {"class twice",
         [](InvokeRegistry& r) {
             r.RegisterClass(kSampleType, kProbeNs, "Sample");
             // A new external name does not make it a new class: "Sample" keeps its single entry
             // and "Sample2" must not appear.
             r.RegisterClass(kSampleType, kProbeNs, "Sample2");
         },
         "class Sample of unit probe is already registered",
         {{false, "Sample", kProbeNs, 1}, {false, "Sample2", kProbeNs, 0}}},
        {"array twice",
         [](InvokeRegistry& r) {
             r.RegisterNonClassType(kSampleArrayType, kProbeNs, "ArrayOfSample");
             r.RegisterNonClassType(kSampleArrayType, kProbeNs, "ArrayOfSample");
         },
         "type ArrayOfSample of unit probe is already registered",
         {{false, "ArrayOfSample", kProbeNs, 1}}},
        {"array as class",
         [](InvokeRegistry& r) { r.RegisterClass(kSampleArrayType, kProbeNs, "ArrayOfSample"); },
         "type ArrayOfSample of unit probe is not a record class; register it as a non-class "
         "type",
         {{false, "ArrayOfSample", kProbeNs, 0}}},
        {"built-in as class",
         [](InvokeRegistry& r) { r.RegisterClass(service::kTextType, kProbeNs, "string"); },
         "type string is not a record class; register it as a non-class type",
         {{false, "string", kProbeNs, 0}}},
        {"class as non-class",
         [](InvokeRegistry& r) { r.RegisterNonClassType(kSampleType, kProbeNs, "Sample"); },
         "type Sample of unit probe is a record class; register it as a class",
         {{false, "Sample", kProbeNs, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared outside the try block so that it outlives the exception and can be searched for
        // leftovers afterwards.
        InvokeRegistry registry;
        try {
            c.act(registry);
            ADD_FAILURE() << "no RegistrationError";
        } catch (const service::RegistrationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Runs after the catch, so a refusal that left a partial entry behind is noticed even when
        // its message was right.
        for (const Lookup& lookup : c.after) {
            SCOPED_TRACE(std::string(lookup.name) + " under " + std::string(lookup.ns));
            EXPECT_EQ(Found(registry, lookup), lookup.count);
        }
    }
    // The first action stays.
    InvokeRegistry registry;
    registry.RegisterInterface(kPinger, kProbeNs, "utf-8");
    registry.RegisterDefaultSoapAction(kPinger, "a");
    EXPECT_THROW(registry.RegisterDefaultSoapAction(kPinger, "b"), service::RegistrationError);
    // The template "a" has no placeholder, so the action is "a" itself; "b" here would mean the
    // refused call had overwritten it.
    EXPECT_EQ(registry.SoapAction(*registry.FindInterfaces("Pinger", kProbeNs).at(0), "Ping"), "a");
}

TEST(ServiceRegistry, PropertiesOnlyOfARegisteredClass) {
    InvokeRegistry registry;
    // The description already carries its property table, yet the registry must refuse to hand it
    // out until the class is registered.
    try {
        (void)registry.Properties(kSampleType);
        ADD_FAILURE() << "no UnknownNameError";
    } catch (const service::UnknownNameError& e) {
        EXPECT_EQ(std::string(e.what()), "class Sample of unit probe is not registered");
    }
    // The scalar flag and the multi-reference option are given explicitly here so that the entry
    // found below can be checked for both.
    registry.RegisterClass(kSampleType, kProbeNs, "Sample", {}, true,
                           service::MultiRefOption::MultiRef);
    const auto properties = registry.Properties(kSampleType);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].name, "big");
    EXPECT_EQ(properties[1].name, "ratio");
    const auto found = registry.FindTypes("Sample", kProbeNs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->isScalar);
    EXPECT_EQ(found[0]->multiRef, service::MultiRefOption::MultiRef);
}

TEST(ServiceRegistry, Int64AndDoublePropertiesKeepTheirFullRange) {
    Sample sample;
    // This is -(2^53 + 1), which a double cannot hold: a detour through floating point would turn
    // it into -9007199254740992.
    service::WriteProperty<service::Int64>(sample, "big", -9007199254740993LL);
    service::WriteProperty<service::Double>(sample, "ratio", 0.1);
    // Reading the member directly shows that the write reached the object; a matching pair of
    // faulty accessors could otherwise agree with each other.
    EXPECT_EQ(sample.big, -9007199254740993LL);
    EXPECT_EQ(service::ReadProperty<service::Int64>(sample, "big"), -9007199254740993LL);
    EXPECT_EQ(service::ReadProperty<service::Double>(sample, "ratio"), 0.1);
    // The value 1 would fit, but the requested type must match the property's own type exactly: an
    // Integer is not widened to Int64.
    EXPECT_THROW(service::WriteProperty<service::Integer>(sample, "big", 1),
                 service::PropertyTypeError);
}

}  // namespace
