// Start-up registration of both WebServiceSoap descriptions and their records.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SharedValues.h"
#include "TypeLabel.h"
#include "service/InvokeRegistry.h"
#include "service/webservice.h"
#include "service/webservice1.h"

namespace {

using service::InvokeRegistry;
using service::MultiRefOption;
using service::RegisteredInterface;
using service::RegisteredType;
using service::TypeInfo;
using service::TypeKind;
using service::testing::ParamsLabel;
using service::testing::TypeLabel;
namespace ws = service::webservice;
namespace ws1 = service::webservice1;
using testsupport::kExampleNs;

// Registers both units in one registry under one namespace and checks what can be looked up
// afterwards. The two interfaces have the same name, so a lookup returns a list, and the helper
// Interface picks the entry by unit before a test asks for operations or SOAP actions. Types are
// found by XML name and then told apart by the address of their TypeInfo. The last test registers
// each unit again and expects a refusal that leaves the registry as it was.
class ServiceRegistration : public ::testing::Test {
  protected:
    // The order matters: lookups return entries in registration order, and the tests expect the
    // full unit ahead of the reduced one.
    void SetUp() override {
        ws::RegisterWebservice(registry_, kExampleNs);
        ws1::RegisterWebservice1(registry_, kExampleNs);
    }

    // The interface registered by `unit`; fails the test when it is missing.
    const RegisteredInterface& Interface(std::string_view unit) const {
        // Name and namespace are equal for both entries, so the unit is what separates them.
        for (const RegisteredInterface* entry :
             registry_.FindInterfaces("WebServiceSoap", kExampleNs)) {
            if (entry->info->unit == unit) {
                return *entry;
            }
        }
        // Throws because a reference must refer to something; the test framework reports the
        // exception as a failure of the calling test.
        throw std::runtime_error("WebServiceSoap of " + std::string(unit) + " not registered");
    }

    InvokeRegistry registry_;
};

TEST_F(ServiceRegistration, BothInterfacesAreFoundFullFirst) {
    const auto found = registry_.FindInterfaces("WebServiceSoap", kExampleNs);
    ASSERT_EQ(found.size(), 2u);
    // Compared by address, so the registry must hold the unit's own description, not a copy.
    EXPECT_EQ(found[0]->info, &ws::WebServiceSoapInfo());
    EXPECT_EQ(found[1]->info, &ws1::WebServiceSoapInfo());
    // These counts match the row tables in OperationTableTest.cpp and must change together with
    // them.
    EXPECT_EQ(found[0]->info->operations.size(), 37u);
    EXPECT_EQ(found[1]->info->operations.size(), 12u);
    for (const RegisteredInterface* entry : found) {
        SCOPED_TRACE(entry->info->unit);
        // Both interfaces carry the same GUID, so it cannot be used to tell the units apart.
        EXPECT_EQ(entry->info->guid, "{F790808E-B4BF-D72D-D6C0-3B8652961A63}");
        EXPECT_EQ(entry->ns, kExampleNs);
        EXPECT_EQ(entry->wsdlEncoding, "utf-8");
        EXPECT_EQ(entry->documentation, "");
        EXPECT_EQ(entry->externalName, "");
        // The placeholder is stored as it is and filled in only when SoapAction is called for an
        // operation.
        EXPECT_EQ(entry->soapActionTemplate, std::string(kExampleNs) + "%operationName%");
    }
    // An unknown namespace gives an empty list, not an exception.
    EXPECT_TRUE(registry_.FindInterfaces("WebServiceSoap", "http://gateway.example.test").empty());
    // Interface names are case-sensitive.
    EXPECT_TRUE(registry_.FindInterfaces("webservicesoap", kExampleNs).empty());
}

// Follows the template through to its result: for `mdFaxSend` the placeholder gives way to that
// name, leaving the namespace directly followed by "mdFaxSend". REPORT and `report` show that case
// is kept.
TEST_F(ServiceRegistration, SoapActionIsTheNamespaceFollowedByTheOperationName) {
    struct Case {
        std::string_view unit;
        std::string_view operation;
    };
    const Case cases[] = {{"webservice", "mdFaxSend"},
                          {"webservice", "REPORT"},
                          {"webservice", "SendSMS"},
                          {"webservice1", "report"},
                          {"webservice1", "GetAllInfo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + std::string(c.operation));
        EXPECT_EQ(registry_.SoapAction(Interface(c.unit), c.operation),
                  std::string(kExampleNs) + std::string(c.operation));
    }
}

// FindOperation reports a missing operation with a null pointer, whereas SoapAction throws. Both
// are checked, with the full interface as the counterexample.
TEST_F(ServiceRegistration, ReducedDescriptionHasNoFaxOrAudioSend) {
    const RegisteredInterface& full = Interface("webservice");
    const RegisteredInterface& reduced = Interface("webservice1");
    for (std::string_view name : {"mdFaxSend", "mdAudioSend"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(full.info->FindOperation(name), nullptr);
        EXPECT_EQ(reduced.info->FindOperation(name), nullptr);
        try {
            // The name exists in the other unit, so this also shows that the operation is looked
            // up only in the interface passed in.
            registry_.SoapAction(reduced, name);
            ADD_FAILURE() << "no UnknownNameError";
        } catch (const service::UnknownNameError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "interface WebServiceSoap of unit webservice1 has "
                      "no operation \"" +
                          std::string(name) + "\"");
        }
    }
}

TEST_F(ServiceRegistration, ReducedReportDiffersFromFullREPORT) {
    const auto* full = Interface("webservice").info;
    const auto* reduced = Interface("webservice1").info;
    // Names are case-sensitive: each description has only its own spelling.
    EXPECT_EQ(full->FindOperation("report"), nullptr);
    EXPECT_EQ(reduced->FindOperation("REPORT"), nullptr);

    const auto* REPORT = full->FindOperation("REPORT");
    const auto* report = reduced->FindOperation("report");
    // Both pointers are dereferenced below, so a missing operation has to end the test here.
    ASSERT_NE(REPORT, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(ParamsLabel(*REPORT), "sn, pwd, ext, node (Integer)");
    // The address ties the result to the full unit's Report class, which a comparison of labels
    // would not do.
    EXPECT_EQ(REPORT->result, &ws::Report::StaticType());
    EXPECT_EQ(ParamsLabel(*report), "sn, pwd, maxid (Int64)");
    EXPECT_EQ(TypeLabel(*report->result), "text");
}

// Eight names cover nine types because RegistryInfo is registered by both units. The expected
// lists follow the order of registration in SetUp.
TEST_F(ServiceRegistration, AllNineTypesAreFoundUnderTheirOwnNames) {
    struct Case {
        std::string_view xmlName;
        std::vector<const TypeInfo*> expected;  // in registration order
    };
    const Case cases[] = {
        {"RegistryInfo", {&ws::RegistryInfo::StaticType(), &ws1::RegistryInfo::StaticType()}},
        {"MOBody", {&ws::MOBody::StaticType()}},
        {"ArrayOfMOBody", {&ws::ArrayOfMOBodyType()}},
        {"SPTypeBody", {&ws::SPTypeBody::StaticType()}},
        {"ArrayOfSPTypeBody", {&ws::ArrayOfSPTypeBodyType()}},
        {"Body", {&ws::Body::StaticType()}},
        {"ArrayOfBody", {&ws::ArrayOfBodyType()}},
        {"Report", {&ws::Report::StaticType()}},
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xmlName);
        const auto found = registry_.FindTypes(c.xmlName, kExampleNs);
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const RegisteredType& entry = *found[i];
            EXPECT_EQ(entry.type, c.expected[i]);
            EXPECT_EQ(entry.type->name, c.xmlName);
            EXPECT_EQ(entry.xmlTypeName, c.xmlName);
            EXPECT_EQ(entry.ns, kExampleNs);
            EXPECT_EQ(entry.externalName, "");
            EXPECT_FALSE(entry.isScalar);
            EXPECT_EQ(entry.multiRef, MultiRefOption::Default);
        }
        // The namespace is part of the lookup: the same name under another one finds nothing.
        EXPECT_TRUE(registry_.FindTypes(c.xmlName, "http://other.example.test/").empty());
        total += found.size();
    }
    // Two entries for RegistryInfo and one for each of the other seven names.
    EXPECT_EQ(total, 9u);
    const TypeInfo& bodys = ws::ArrayOfBodyType();
    EXPECT_EQ(bodys.kind, TypeKind::Array);
    // An array type points to its element type, which must be the same object that is registered
    // as Body.
    EXPECT_EQ(bodys.element, &ws::Body::StaticType());
}

TEST_F(ServiceRegistration, EveryRecordTypeAnOperationNamesIsRegistered) {
    // A name can return two entries, as RegistryInfo does, so only the address shows that this
    // exact type is registered.
    auto isRegistered = [&](const TypeInfo& type) {
        for (const RegisteredType* entry : registry_.FindTypes(type.name, kExampleNs)) {
            if (entry->type == &type) {
                return true;
            }
        }
        return false;
    };
    for (std::string_view unit : {"webservice", "webservice1"}) {
        for (const auto& operation : Interface(unit).info->operations) {
            const TypeInfo& result = *operation.result;
            // Scalar results are skipped, as they are not records of either unit.
            if (result.kind == TypeKind::Class || result.kind == TypeKind::Array) {
                EXPECT_TRUE(isRegistered(result)) << unit << " " << operation.name;
            }
            // Goes one step down from an array to its element: ArrayOfMOBody also requires MOBody
            // to be registered.
            if (result.element != nullptr) {
                EXPECT_TRUE(isRegistered(*result.element)) << unit << " " << operation.name;
            }
        }
    }
}

// Both cases use the registry already filled by SetUp, so anything left behind by the first
// refusal would show up in the counts of the second as well.
TEST_F(ServiceRegistration, ASecondRegistrationIsRefusedAndChangesNothing) {
    struct Case {
        std::string_view unit;
        std::function<void(InvokeRegistry&)> registerAgain;
    };
    const Case cases[] = {
        {"webservice", [](InvokeRegistry& r) { ws::RegisterWebservice(r, kExampleNs); }},
        {"webservice1", [](InvokeRegistry& r) { ws1::RegisterWebservice1(r, kExampleNs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        try {
            // Refused at the interface, according to the message checked below, although the
            // unit's types are registered already too.
            c.registerAgain(registry_);
            ADD_FAILURE() << "no RegistrationError";
        } catch (const service::RegistrationError& e) {
            EXPECT_EQ(std::string(e.what()), "interface WebServiceSoap of unit " +
                                                 std::string(c.unit) + " is already registered");
        }
        // The counts stay at two interfaces, two RegistryInfo types and one Report, so a refused
        // call must not leave part of its entries behind.
        EXPECT_EQ(registry_.FindInterfaces("WebServiceSoap", kExampleNs).size(), 2u);
        EXPECT_EQ(registry_.FindTypes("RegistryInfo", kExampleNs).size(), 2u);
        EXPECT_EQ(registry_.FindTypes("Report", kExampleNs).size(), 1u);
    }
}

}  // namespace
