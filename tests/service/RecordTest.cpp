// The record classes: their property tables, access by name, and a Report's
// ownership of its items.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SharedValues.h"
#include "service/InvokeRegistry.h"
#include "service/webservice.h"
#include "service/webservice1.h"

namespace {

using service::Integer;
using service::InvokeRegistry;
using service::PropertyInfo;
using service::ReadProperty;
using service::Text;
using service::TRemotable;
using service::TypeInfo;
using service::TypeKind;
using service::WriteProperty;
namespace ws = service::webservice;
namespace ws1 = service::webservice1;
using testsupport::kExampleNs;

using Factory = std::function<std::unique_ptr<TRemotable>()>;

// Tests the record classes from the outside, through property tables, access by name, creation and
// destruction. RecordCases describes six classes by factory and expected properties, and two
// fixture tests run over that list: one compares it with what the registry returns, the other
// writes and reads back each property by name. The remaining tests need no registry; they work on
// records directly and cover the link between names and C++ fields, the error messages, the
// freeing of a Report's items and the untyped array operations. A new or reordered property must
// be entered in the expected lists too.
struct RecordCase {
    std::string_view label;
    // Each call makes a new object and returns it as the base type, so the tests learn its class
    // only through RemotableType().
    Factory make;
    // Property names in declared order; every one is text unless listed in `integers`.
    std::vector<std::string_view> properties;
    // Must repeat names from `properties`; a name found only here is never looked up.
    std::vector<std::string_view> integers;
    // Left empty when there is none, which matches no property because no property name is empty.
    std::string_view arrayProperty;  // the one array property, if any
};

// Shared by the cases of both units, so the two RegistryInfo classes must keep the same 22 names
// in the same order.
const std::vector<std::string_view> kRegistryInfoProperties = {
    "RESULT",       "REGISTRYCODE",    "SERVICECODE", "BALANCE",
    "CREATEDATE",   "REGISTRYSTATEID", "PRIORITY",    "FIRSTREGISTRYDATE",
    "REGISTRYDATE", "AGENTID",         "PRODUCTNAME", "DESTMOBILE",
    "FLAG",         "REPLYCONTENT",    "ISRETURN",    "VERSION",
    "GRADE",        "PARENT",          "SUBSIDIARY",  "ROLES",
    "BALSTATUS",    "DISCOUNT"};

// Builds the list anew on each call. The range-for loops below keep the returned vector alive for
// the whole loop, so holding references into it is fine. The names are views of string literals
// and stay valid.
std::vector<RecordCase> RecordCases() {
    return {
        {"webservice RegistryInfo",
         [] { return std::make_unique<ws::RegistryInfo>(); },
         kRegistryInfoProperties,
         {},
         {}},
        {"webservice1 RegistryInfo",
         [] { return std::make_unique<ws1::RegistryInfo>(); },
         kRegistryInfoProperties,
         {},
         {}},
        {"MOBody",
         [] { return std::make_unique<ws::MOBody>(); },
         {"total_num", "this_num", "recvtel", "sender", "content", "recdate"},
         {},
         {}},
        {"SPTypeBody",
         [] { return std::make_unique<ws::SPTypeBody>(); },
         {"command", "stype", "fee", "maxfee", "content", "gatetype"},
         {},
         {}},
        {"Body",
         [] { return std::make_unique<ws::Body>(); },
         {"id", "recvtel", "sender", "content", "recdate"},
         {},
         {}},
        {"Report",
         [] { return std::make_unique<ws::Report>(); },
         {"result", "total_num", "bodys"},
         {"result", "total_num"},
         "bodys"},
    };
}

// Exact, case-sensitive match; an empty list never contains anything.
bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives each test its own registry holding both units, so nothing registered in one test reaches
// another.
class ServiceRecords : public ::testing::Test {
  protected:
    // Both units go into the same namespace, where the name RegistryInfo then stands for two
    // classes. The tests therefore ask for properties by type, not by name.
    void SetUp() override {
        ws::RegisterWebservice(registry_, kExampleNs);
        ws1::RegisterWebservice1(registry_, kExampleNs);
    }

    InvokeRegistry registry_;
};

TEST_F(ServiceRecords, RegistryHandsOutEachClasssPropertiesInDeclaredOrder) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.label);
        const auto object = c.make();
        // Looks up by the object's own runtime type, which must be the very type that was
        // registered.
        const auto properties = registry_.Properties(object->RemotableType());
        // Stops before the loop below can index past the shorter list.
        ASSERT_EQ(properties.size(), c.properties.size());
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const PropertyInfo& property = properties[i];
            SCOPED_TRACE(c.properties[i]);
            EXPECT_EQ(property.name, c.properties[i]);
            // The array name is tested first, then the integers, and the rest must be text. For
            // Report, `bodys` gives Array and `total_num` gives Integer; for MOBody, `total_num`
            // gives Text because that case lists no integers.
            const TypeKind expected = property.name == c.arrayProperty      ? TypeKind::Array
                                      : Contains(c.integers, property.name) ? TypeKind::Integer
                                                                            : TypeKind::Text;
            EXPECT_EQ(property.type->kind, expected);
        }
    }
}

// Distinct values written by name must all read back: two names sharing a
// field, or a write landing elsewhere, shows up as a wrong value.
TEST_F(ServiceRecords, EveryPropertyReadsBackWhatWasWrittenByName) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.label);
        auto object = c.make();
        // All writes finish before the first read. Reading each property straight after its write
        // would hide two names that share a field, since the later write would not yet have
        // replaced the earlier value.
        for (std::size_t i = 0; i < c.properties.size(); ++i) {
            const std::string_view name = c.properties[i];
            if (name == c.arrayProperty) {
                // An empty slot followed by a Body shows that null items are kept and that
                // positions do not shift.
                ws::ArrayOfBody items;
                items.push_back(nullptr);
                items.push_back(std::make_unique<ws::Body>());
                // The array owns its items through unique_ptr and cannot be copied, so it has to
                // be moved in.
                WriteProperty(*object, name, std::move(items));
            } else if (Contains(c.integers, name)) {
                // The index makes each value different: in Report, `result` at 0 gets -1000 and
                // `total_num` at 1 gets -1001. Negative values also show that the sign survives.
                WriteProperty<Integer>(*object, name, -1000 - static_cast<Integer>(i));
            } else {
                // The property name makes the text unique, and the prefix adds characters outside
                // ASCII. Widening the name char by char works because the names are plain ASCII.
                WriteProperty<Text>(*object, name,
                                    u"\u4F20\u771F " + std::u16string(name.begin(), name.end()));
            }
        }
        for (std::size_t i = 0; i < c.properties.size(); ++i) {
            const std::string_view name = c.properties[i];
            SCOPED_TRACE(name);
            if (name == c.arrayProperty) {
                const auto& items = ReadProperty<ws::ArrayOfBody>(*object, name);
                // The two reads below need both slots, so a wrong size ends the test here.
                ASSERT_EQ(items.size(), 2u);
                EXPECT_EQ(items[0], nullptr);
                EXPECT_NE(items[1], nullptr);
            } else if (Contains(c.integers, name)) {
                EXPECT_EQ(ReadProperty<Integer>(*object, name), -1000 - static_cast<Integer>(i));
            } else {
                EXPECT_EQ(ReadProperty<Text>(*object, name),
                          u"\u4F20\u771F " + std::u16string(name.begin(), name.end()));
            }
        }
    }
}

// Pairs access by name with direct access to the field. The round trip above uses names on both
// sides, so it would still pass if two names of the same type were swapped consistently; here such
// a swap shows.
TEST(ServiceRecordFields, AccessByNameReachesTheNamedField) {
    ws::Report report;
    WriteProperty<Integer>(report, "result", 7);
    // The smallest 32-bit value, written as a subtraction because 2147483648 alone does not fit an
    // int.
    WriteProperty<Integer>(report, "total_num", -2147483647 - 1);
    EXPECT_EQ(report.result, 7);
    EXPECT_EQ(report.total_num, -2147483647 - 1);
    report.bodys.push_back(std::make_unique<ws::Body>());
    EXPECT_EQ(ReadProperty<ws::ArrayOfBody>(report, "bodys").size(), 1u);

    ws::SPTypeBody entry;
    // `fee` and `maxfee` are set by different routes and must not disturb each other.
    entry.maxfee = u"12.50";
    WriteProperty<Text>(entry, "fee", u"0.10");
    EXPECT_EQ(entry.fee, u"0.10");
    EXPECT_EQ(ReadProperty<Text>(entry, "maxfee"), u"12.50");

    ws1::RegistryInfo info;
    WriteProperty<Text>(info, "DISCOUNT", u"0.9");
    EXPECT_EQ(info.DISCOUNT, u"0.9");
    // A field that was never written stays empty, so the write to DISCOUNT touched nothing here.
    EXPECT_EQ(info.RESULT, u"");
}

// Each access must throw, with the exception class and the full message both as expected. Names
// are matched with their case, and a type must match exactly, for reads as well as writes.
TEST(ServiceRecordFields, AnUnknownNameOrAWrongTypeIsAClearError) {
    struct Case {
        std::string_view label;
        std::function<void()> access;
        // Compared in full, so rewording a message in the library means changing it here.
        std::string message;
        bool unknownName;  // else a type mismatch
    };
    // The lambdas capture these three by reference, so they must be declared before the cases and
    // outlive them.
    ws::Body body;
    ws::Report report;
    ws1::RegistryInfo info;
    const Case cases[] = {
        {"case differs", [&] { (void)ReadProperty<Text>(body, "ID"); },
         "class Body of unit webservice has no property \"ID\"", true},
        {"write to a misspelt name", [&] { WriteProperty<Integer>(report, "bodies", 1); },
         "class Report of unit webservice has no property \"bodies\"", true},
        {"name of another class", [&] { WriteProperty<Text>(info, "recvtel", u"1"); },
         "class RegistryInfo of unit webservice1 has no property \"recvtel\"", true},
        {"integer read as text", [&] { (void)ReadProperty<Text>(report, "result"); },
         "property \"result\" of class Report of unit webservice is int, not string", false},
        {"text written as integer", [&] { WriteProperty<Integer>(body, "id", 1); },
         "property \"id\" of class Body of unit webservice is string, not int", false},
        {"array read as a C++ type of no contract type",
         [&] { (void)ReadProperty<std::vector<int>>(report, "bodys"); },
         "property \"bodys\" of class Report of unit webservice is ArrayOfBody, not the "
         "requested C++ type",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.access();
            // Reached only when the access did not throw. It records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no exception";
        } catch (const service::UnknownNameError& e) {
            // Ties the exception class to the kind of mistake; the right message in the wrong
            // class still fails.
            EXPECT_TRUE(c.unknownName);
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const service::PropertyTypeError& e) {
            EXPECT_FALSE(c.unknownName);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A Body that reports its own destruction.
class CountedBody : public ws::Body {
  public:
    // Keeps a reference to the caller's log, which must therefore outlive the object.
    CountedBody(int number, std::vector<int>& destroyed) : id_(number), destroyed_(destroyed) {}
    // A copy would write the same id a second time and look like a double destruction.
    CountedBody(const CountedBody&) = delete;
    CountedBody& operator=(const CountedBody&) = delete;
    // Runs on deletion through a Body or TRemotable pointer as well, since it overrides a virtual
    // destructor.
    ~CountedBody() override { destroyed_.push_back(id_); }

  private:
    int id_;
    std::vector<int>& destroyed_;
};

// Fills a Report with items that log their destruction, frees it through the base class and
// compares the log. A leaked item would be missing from the log.
TEST(ServiceReportOwnership, DestroyingAReportDestroysEachSetItemOnce) {
    struct Case {
        std::string_view label;
        std::vector<int> slots;  // item ids; 0 is an empty slot
        std::vector<int> expectedDestroyed;
    };
    const Case cases[] = {
        {"empty bodys", {}, {}},
        {"only empty slots", {0, 0}, {}},
        {"one item", {1}, {1}},
        {"two items", {1, 2}, {1, 2}},
        {"empty slots between and around items", {0, 1, 0, 0, 2, 0}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the report so that it still exists when the items write to it.
        std::vector<int> destroyed;
        auto report = std::make_unique<ws::Report>();
        for (int id : c.slots) {
            // Id 0 becomes a null slot. The slots {0, 1, 0, 0, 2, 0} thus give six entries with
            // two items, and the log must read {1, 2}.
            report->bodys.push_back(id == 0 ? nullptr
                                            : std::make_unique<CountedBody>(id, destroyed));
        }
        // Through the base, as the runtime would free any record.
        std::unique_ptr<TRemotable> asRemotable = std::move(report);
        // Handing the report over to a base pointer moves ownership only; nothing may be destroyed
        // yet.
        EXPECT_TRUE(destroyed.empty());
        asRemotable.reset();
        ASSERT_EQ(destroyed.size(), c.expectedDestroyed.size());
        // Compares order as well as ids: item 1 must be logged before item 2.
        EXPECT_EQ(destroyed, c.expectedDestroyed);
    }
}

}  // namespace

namespace {

// Covers the type-erased side of TypeInfo, where objects are made and arrays filled without naming
// the C++ class.
TEST(ServiceRecordCreation, EachClassMakesItsOwnRecordAndArraysTakeOnlyTheirElements) {
    for (const TypeInfo* cls : {&ws::RegistryInfo::StaticType(), &ws1::RegistryInfo::StaticType(),
                                &ws::MOBody::StaticType(), &ws::SPTypeBody::StaticType(),
                                &ws::Body::StaticType(), &ws::Report::StaticType()}) {
        SCOPED_TRACE(std::string(cls->name) + " of " + std::string(cls->unit));
        ASSERT_NE(cls->create, nullptr);
        // Compares addresses, not names, because the two RegistryInfo types have the same name. A
        // factory that made the other unit's record would fail here.
        EXPECT_EQ(&cls->create()->RemotableType(), cls);
        // Array operations belong to array types only; a class has none.
        EXPECT_EQ(cls->array, nullptr);
    }
    ws::Report report;
    const TypeInfo& bodys = ws::ArrayOfBodyType();
    ASSERT_NE(bodys.array, nullptr);
    // The array operations take the address of the field itself, and append takes ownership of the
    // item.
    bodys.array->append(&report.bodys, std::make_unique<ws::Body>());
    bodys.array->append(&report.bodys, nullptr);
    // MOBody is a valid record but not a Body, so it is refused. The size of 2 checked next shows
    // that the refused item left no slot behind.
    EXPECT_THROW(bodys.array->append(&report.bodys, std::make_unique<ws::MOBody>()),
                 service::PropertyTypeError);
    ASSERT_EQ(bodys.array->size(&report.bodys), 2u);
    // at() returns a plain pointer to the item, which the report goes on owning.
    EXPECT_EQ(bodys.array->at(&report.bodys, 0), report.bodys[0].get());
    EXPECT_EQ(bodys.array->at(&report.bodys, 1), nullptr);
}

}  // namespace
