// The operation lists of both WebServiceSoap descriptions, row by row, and the
// C++ interfaces generated from the same lists.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "TypeLabel.h"
#include "service/webservice.h"
#include "service/webservice1.h"

namespace {

using service::InterfaceInfo;
using service::OperationInfo;
using service::TypeKind;
using service::testing::ParamsLabel;
using service::testing::TypeLabel;
namespace ws = service::webservice;
namespace ws1 = service::webservice1;

// Checks the operation tables of both units against hand-written rows, and checks the generated
// C++ interfaces while compiling. The first test walks a table and its rows in step and compares
// each name, the parameter list as ParamsLabel renders it and the result as TypeLabel renders it.
// The second test needs no rows: it checks rules that hold across a whole table, such as unique
// names and results that belong to the same unit. The static_asserts fail the build, not a test
// run, when a signature changes. The tests only read the tables, so their order does not matter.
struct OperationRow {
    std::string_view name;
    // Compared as one string, so parameter order, the ", " separators and the space before a
    // bracketed type must match what ParamsLabel returns.
    std::string_view params;  // text parameters bare, others "name (Type)"
    // A label without a unit: "RegistryInfo" stands in both tables although the two classes
    // differ, so the unit is checked by the second test.
    std::string_view result;
};

// Rows are matched by index, so a new operation needs its row at the same position as in the
// description. The count of 37 is also written out in RegistrationTest.cpp and has to change with
// it.
constexpr OperationRow kFullOperations[] = {
    {"SendSMS", "sn, pwd, mobile, content", "text"},
    {"SendSMS_R", "sn, pwd, mobile, content, rrid", "text"},
    {"SendSMSEx", "sn, pwd, mobile, content, subcode", "text"},
    {"SendSMSEx_R", "sn, pwd, mobile, content, subcode, rrid", "text"},
    {"UnRegister", "sn, pwd", "text"},
    {"ChargUp", "sn, pwd, cardno, cardpwd", "text"},
    {"GetBalance", "sn, pwd", "text"},
    {"GetStatus", "sn, pwd", "text"},
    {"GetCode", "sn, pwd", "text"},
    {"UDPPwd", "sn, pwd, newpwd", "text"},
    {"UDPSIGN", "sn, pwd, sign", "text"},
    {"UDPSIGNEX", "sn, pwd, subcode, sign, comName", "text"},
    {"RECSMS", "sn, pwd", "ArrayOfMOBody"},
    {"RECSMSEx", "sn, pwd, subcode", "ArrayOfMOBody"},
    {"RECSMS_UTF8", "sn, pwd", "ArrayOfMOBody"},
    {"RECSMSEx_UTF8", "sn, pwd, subcode", "ArrayOfMOBody"},
    {"CHECKSIGN", "sn, pwd, subcode, mobile, route", "text"},
    {"GETSPTYPE", "sn, pwd", "ArrayOfSPTypeBody"},
    {"Register",
     "sn, pwd, province, city, trade, entname, linkman, phone, mobile, email, fax, address, "
     "postcode, sign",
     "text"},
    {"GetFlag", "sn, pwd", "text"},
    {"SMSTest", "sn, pwd, mobile", "text"},
    {"TestCode", "content", "text"},
    {"REPORT", "sn, pwd, ext, node (Integer)", "Report"},
    {"GetAllInfo", "sn, pwd", "RegistryInfo"},
    {"SetGaoDuan", "sn, pwd, gd", "Double"},
    {"mt", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"mdSmsSend", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"mo", "sn, pwd", "text"},
    {"mo2", "sn, pwd, maxID (Integer)", "text"},
    {"msgid", "sn, pwd", "text"},
    {"balance", "sn, pwd", "text"},
    {"gxmt", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"fileMT", "sn, pwd, fname, rrid, sort (Integer), total (Integer), ftype (Integer), content",
     "text"},
    {"mmsFileMT", "sn, pwd, rrid, content", "text"},
    {"mdMmsSend", "sn, pwd, title, mobile, content, stime", "text"},
    {"mdAudioSend", "sn, pwd, title, mobile, txt, content, srcnumber, stime", "text"},
    {"mdFaxSend", "sn, pwd, title, mobile, content, srcnumber, stime", "text"},
};

// Twelve rows. Eleven repeat a row of the full table, though GetAllInfo comes last here; `report`
// is the one with no equal there, taking an Int64 `maxid` where REPORT takes `ext` and an Integer
// `node`.
constexpr OperationRow kReducedOperations[] = {
    {"mt", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"mdSmsSend", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"mo", "sn, pwd", "text"},
    {"mo2", "sn, pwd, maxID (Integer)", "text"},
    {"report", "sn, pwd, maxid (Int64)", "text"},
    {"msgid", "sn, pwd", "text"},
    {"balance", "sn, pwd", "text"},
    {"gxmt", "sn, pwd, mobile, content, ext, stime, rrid", "text"},
    {"fileMT", "sn, pwd, fname, rrid, sort (Integer), total (Integer), ftype (Integer), content",
     "text"},
    {"mmsFileMT", "sn, pwd, rrid, content", "text"},
    {"mdMmsSend", "sn, pwd, title, mobile, content, stime", "text"},
    {"GetAllInfo", "sn, pwd", "RegistryInfo"},
};

// Both descriptions go through one loop, and the traces name the unit and the operation when a row
// fails.
TEST(ServiceOperationTable, BothDescriptionsListTheirOperationsInDeclaredOrder) {
    struct Case {
        const InterfaceInfo& info;
        // A span lets one struct refer to arrays of different lengths, 37 and 12 rows, without
        // copying them.
        std::span<const OperationRow> expected;
    };
    const Case cases[] = {{ws::WebServiceSoapInfo(), kFullOperations},
                          {ws1::WebServiceSoapInfo(), kReducedOperations}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.unit);
        // Must stop the test on a mismatch: the loop below indexes both lists with one bound and
        // would run past the shorter one.
        ASSERT_EQ(c.info.operations.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const OperationInfo& actual = c.info.operations[i];
            const OperationRow& expected = c.expected[i];
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(actual.name, expected.name);
            EXPECT_EQ(ParamsLabel(actual), expected.params);
            // The result is held by pointer and dereferenced without a check, so each operation
            // must have a result type.
            EXPECT_EQ(TypeLabel(*actual.result), expected.result);
        }
    }
}

TEST(ServiceOperationTable, NamesAreUniqueAndRecordTypesAreTheUnitsOwn) {
    // Addresses are used because a braced list cannot hold references; the descriptions themselves
    // are not copied.
    for (const InterfaceInfo* info : {&ws::WebServiceSoapInfo(), &ws1::WebServiceSoapInfo()}) {
        SCOPED_TRACE(info->unit);
        std::set<std::string_view> names;
        for (const OperationInfo& operation : info->operations) {
            SCOPED_TRACE(operation.name);
            // insert() returns false in `second` when the name is already there. The comparison is
            // exact, so names differing only in case would count as two.
            EXPECT_TRUE(names.insert(operation.name).second) << "declared twice";
            // Created anew for each operation: `sn` may appear in nearly every operation but not
            // twice in one.
            std::set<std::string_view> paramNames;
            for (const auto& param : operation.params) {
                EXPECT_TRUE(paramNames.insert(param.name).second) << param.name;
                // Scalar types carry an empty unit, so a record or array used as a parameter would
                // fail here.
                EXPECT_TRUE(param.type->unit.empty()) << "parameters are values";
            }
            // The reduced GetAllInfo must return the reduced unit's RegistryInfo.
            if (operation.result->kind == TypeKind::Class ||
                operation.result->kind == TypeKind::Array) {
                // RECSMS of the full description, for example, returns ArrayOfMOBody, whose unit
                // must be "webservice".
                EXPECT_EQ(operation.result->unit, info->unit);
            } else {
                // Text, Double and other scalars belong to neither unit.
                EXPECT_TRUE(operation.result->unit.empty());
            }
        }
    }
}

// The C++ interfaces come from the same lists; these pin how each kind of
// parameter and result turns into C++.
static_assert(std::is_abstract_v<ws::WebServiceSoap> &&
              std::is_base_of_v<service::IInvokable, ws::WebServiceSoap>);
// Being abstract means at least one pure virtual function is left, so an implementation has to
// derive from the interface.
static_assert(std::is_abstract_v<ws1::WebServiceSoap> &&
              std::is_base_of_v<service::IInvokable, ws1::WebServiceSoap>);
// A member pointer type spells out the whole signature, so a changed return type, parameter count
// or const reference breaks the match. Here seven text parameters become seven `const
// std::u16string&`, and a text result is returned by value.
static_assert(
    std::is_same_v<decltype(&ws::WebServiceSoap::mdFaxSend),
                   std::u16string (ws::WebServiceSoap::*)(
                       const std::u16string&, const std::u16string&, const std::u16string&,
                       const std::u16string&, const std::u16string&, const std::u16string&,
                       const std::u16string&)>);
// A class result comes back in a unique_ptr, so the caller owns the Report. An Integer parameter
// is passed by value as std::int32_t.
static_assert(std::is_same_v<decltype(&ws::WebServiceSoap::REPORT),
                             std::unique_ptr<ws::Report> (ws::WebServiceSoap::*)(
                                 const std::u16string&, const std::u16string&,
                                 const std::u16string&, std::int32_t)>);
// An array result is returned by value as the array type itself, unlike a single record.
static_assert(std::is_same_v<decltype(&ws::WebServiceSoap::RECSMS),
                             ws::ArrayOfMOBody (ws::WebServiceSoap::*)(const std::u16string&,
                                                                       const std::u16string&)>);
// A Double result becomes a plain double.
static_assert(
    std::is_same_v<decltype(&ws::WebServiceSoap::SetGaoDuan),
                   double (ws::WebServiceSoap::*)(const std::u16string&, const std::u16string&,
                                                  const std::u16string&)>);
// Int64 must stay 64 bits wide; the `node` parameter of REPORT is the 32-bit counterpart.
static_assert(std::is_same_v<decltype(&ws1::WebServiceSoap::report),
                             std::u16string (ws1::WebServiceSoap::*)(
                                 const std::u16string&, const std::u16string&, std::int64_t)>);
// ws1::RegistryInfo and ws::RegistryInfo are unrelated C++ types, so returning the wrong one does
// not compile.
static_assert(std::is_same_v<decltype(&ws1::WebServiceSoap::GetAllInfo),
                             std::unique_ptr<ws1::RegistryInfo> (ws1::WebServiceSoap::*)(
                                 const std::u16string&, const std::u16string&)>);

}  // namespace
