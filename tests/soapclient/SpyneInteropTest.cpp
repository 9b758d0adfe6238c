// Our invoker against spyne, a SOAP 1.1 server nobody here wrote, serving
// balance, GetAllInfo and REPORT under the service namespace on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "SpyneServer.h"

#include "SharedValues.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"

namespace {

using namespace std::chrono_literals;
using namespace soapclient;
using testsupport::SpyneServer;
namespace ws = service::webservice;
using testsupport::kTempuriNs;

// Each test gets its own registry and its own server process, since GoogleTest builds a new
// fixture object per test. The child is started by the member's construction, before SetUp runs.
class SpyneInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        ws::RegisterWebservice(registry_, kTempuriNs);
        service::webservice1::RegisterWebservice1(registry_, kTempuriNs);
        // Port 0 means the child never reported a port. A fatal failure in SetUp keeps the test
        // body from running against it.
        ASSERT_NE(server_.Port(), 0) << "the spyne server did not start (python3-spyne missing?)";
    }
    Invoker Soap() const {
        return Invoker(registry_, {"127.0.0.1", server_.Port(), 5000ms, 10000ms},
                       std::string(kTempuriNs), Binding::Soap);
    }

    service::InvokeRegistry registry_;
    SpyneServer server_{kTempuriNs};
};

// Covers three shapes of result: plain text, a flat record, and a record that holds an array of
// records.
TEST_F(SpyneInterop, OurSoapCallsGetTypedResultsFromSpyne) {
    const Invoker invoker = Soap();

    const auto balance = invoker.Call("balance", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_TRUE(balance) << balance.error().message;
    // The text repeats the first argument, so it shows that sn arrived as well as that the answer
    // was read.
    EXPECT_EQ(std::get<Text>(*balance), u"balance of SDK-1: 88.25");

    const auto info = invoker.Call("GetAllInfo", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_TRUE(info) << info.error().message;
    // The result holds a base pointer. The cast gives null for another record type, so it is
    // checked before a field is read.
    const auto* record = dynamic_cast<const ws::RegistryInfo*>(std::get<Record>(*info).get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->REGISTRYCODE, u"SDK-1");
    EXPECT_EQ(record->BALANCE, u"88.25");
    EXPECT_EQ(record->PRODUCTNAME, u"\u4F20\u771F");
    EXPECT_EQ(record->DISCOUNT, u"0.9");

    // The arguments come back in the batch: node 40 numbers the bodies 40 and 41, and ext "77"
    // returns as their sender.
    const auto report = invoker.Call("REPORT", {Text(u"SDK-1"), Text(u"D"), Text(u"77"), 40});
    ASSERT_TRUE(report) << report.error().message;
    const auto* batch = dynamic_cast<const ws::Report*>(std::get<Record>(*report).get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->result, 0);
    EXPECT_EQ(batch->total_num, 2);
    ASSERT_EQ(batch->bodys.size(), 2u);
    EXPECT_EQ(batch->bodys[0]->id, u"40");
    EXPECT_EQ(batch->bodys[1]->id, u"41");
    EXPECT_EQ(batch->bodys[1]->recvtel, u"01012345671");
    EXPECT_EQ(batch->bodys[1]->sender, u"77");
}

// GetBalance is in our registry, otherwise the call would end as UnknownOperation without being
// sent. The refusal therefore comes from the server, and as the code's wording is the server's
// own, it is only required not to be empty.
TEST_F(SpyneInterop, AnOperationSpyneDoesNotServeComesBackAsItsFault) {
    const auto missing = Soap().Call("GetBalance", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::Fault);
    EXPECT_FALSE(missing.error().faultCode.empty());
}

}  // namespace
