#pragma once
// Unit webservice: the full description of the gateway's SOAP interface
// WebServiceSoap (37 operations) and the records its operations exchange.
// Nothing in the program invokes it; it is registered at start-up.
//
// The C++ declarations below are the one source of the description: the
// tables of webservice.cpp take every type from them and add only the wire
// names, and the reduced unit webservice1 reuses this unit's rows.

#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "service/Describe.h"
#include "service/InvokeRegistry.h"

namespace service {
/// Interface identifier shared by both descriptions of WebServiceSoap.
inline constexpr std::string_view kWebServiceSoapGuid = "{F790808E-B4BF-D72D-D6C0-3B8652961A63}";
}  // namespace service

namespace service::webservice {

/// The 22 account information properties both units' RegistryInfo classes
/// have; every value, balances and dates included, is text.
struct RegistryInfoFields {
    Text RESULT{};
    Text REGISTRYCODE{};
    Text SERVICECODE{};
    Text BALANCE{};
    Text CREATEDATE{};
    Text REGISTRYSTATEID{};
    Text PRIORITY{};
    Text FIRSTREGISTRYDATE{};
    Text REGISTRYDATE{};
    Text AGENTID{};
    Text PRODUCTNAME{};
    Text DESTMOBILE{};
    Text FLAG{};
    Text REPLYCONTENT{};
    Text ISRETURN{};
    Text VERSION{};
    Text GRADE{};
    Text PARENT{};
    Text SUBSIDIARY{};
    Text ROLES{};
    Text BALSTATUS{};
    Text DISCOUNT{};
};

/// The property table of RegistryInfoFields, in declared order.
inline constexpr auto kRegistryInfoProperties = Properties<BuiltinDescription>(
    Field<&RegistryInfoFields::RESULT>("RESULT"),
    Field<&RegistryInfoFields::REGISTRYCODE>("REGISTRYCODE"),
    Field<&RegistryInfoFields::SERVICECODE>("SERVICECODE"),
    Field<&RegistryInfoFields::BALANCE>("BALANCE"),
    Field<&RegistryInfoFields::CREATEDATE>("CREATEDATE"),
    Field<&RegistryInfoFields::REGISTRYSTATEID>("REGISTRYSTATEID"),
    Field<&RegistryInfoFields::PRIORITY>("PRIORITY"),
    Field<&RegistryInfoFields::FIRSTREGISTRYDATE>("FIRSTREGISTRYDATE"),
    Field<&RegistryInfoFields::REGISTRYDATE>("REGISTRYDATE"),
    Field<&RegistryInfoFields::AGENTID>("AGENTID"),
    Field<&RegistryInfoFields::PRODUCTNAME>("PRODUCTNAME"),
    Field<&RegistryInfoFields::DESTMOBILE>("DESTMOBILE"), Field<&RegistryInfoFields::FLAG>("FLAG"),
    Field<&RegistryInfoFields::REPLYCONTENT>("REPLYCONTENT"),
    Field<&RegistryInfoFields::ISRETURN>("ISRETURN"),
    Field<&RegistryInfoFields::VERSION>("VERSION"), Field<&RegistryInfoFields::GRADE>("GRADE"),
    Field<&RegistryInfoFields::PARENT>("PARENT"),
    Field<&RegistryInfoFields::SUBSIDIARY>("SUBSIDIARY"),
    Field<&RegistryInfoFields::ROLES>("ROLES"), Field<&RegistryInfoFields::BALSTATUS>("BALSTATUS"),
    Field<&RegistryInfoFields::DISCOUNT>("DISCOUNT"));

/// Account information.
class RegistryInfo : public Record<RegistryInfo>, public RegistryInfoFields {
  public:
    static const TypeInfo& StaticType();
};

/// One received message.
class MOBody : public Record<MOBody> {
  public:
    Text total_num{}, this_num{}, recvtel{}, sender{}, content{}, recdate{};

    static const TypeInfo& StaticType();
};

/// One service type entry.
class SPTypeBody : public Record<SPTypeBody> {
  public:
    Text command{}, stype{}, fee{}, maxfee{}, content{}, gatetype{};

    static const TypeInfo& StaticType();
};

/// One status report item.
class Body : public Record<Body> {
  public:
    Text id{}, recvtel{}, sender{}, content{}, recdate{};

    static const TypeInfo& StaticType();
};

/// Growable arrays of references to records; a slot may be empty (nullptr).
/// Whoever holds the array owns the records in it.
using ArrayOfMOBody = std::vector<std::unique_ptr<MOBody>>;
using ArrayOfSPTypeBody = std::vector<std::unique_ptr<SPTypeBody>>;
using ArrayOfBody = std::vector<std::unique_ptr<Body>>;

/// The descriptions of the three array types.
const TypeInfo& ArrayOfMOBodyType();
const TypeInfo& ArrayOfSPTypeBodyType();
const TypeInfo& ArrayOfBodyType();

/// One batch of status report items. The report owns the items of `bodys`.
class Report : public Record<Report> {
  public:
    Integer result{};
    Integer total_num{};
    ArrayOfBody bodys{};

    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    /// Destroys every item of `bodys` that is set, once each, first to last,
    /// skipping empty slots; then empties `bodys`.
    ~Report() override;

    static const TypeInfo& StaticType();
};

/// The operations both forms of WebServiceSoap declare alike; each form
/// adds its own. Text parameters are taken by const reference, numbers by
/// value; record results come back owned.
class CommonSoap : public IInvokable {
  public:
    virtual Text mt(const Text& sn, const Text& pwd, const Text& mobile, const Text& content,
                    const Text& ext, const Text& stime, const Text& rrid) = 0;
    virtual Text mdSmsSend(const Text& sn, const Text& pwd, const Text& mobile, const Text& content,
                           const Text& ext, const Text& stime, const Text& rrid) = 0;
    virtual Text mo(const Text& sn, const Text& pwd) = 0;
    virtual Text mo2(const Text& sn, const Text& pwd, Integer maxID) = 0;
    virtual Text msgid(const Text& sn, const Text& pwd) = 0;
    virtual Text balance(const Text& sn, const Text& pwd) = 0;
    virtual Text gxmt(const Text& sn, const Text& pwd, const Text& mobile, const Text& content,
                      const Text& ext, const Text& stime, const Text& rrid) = 0;
    virtual Text fileMT(const Text& sn, const Text& pwd, const Text& fname, const Text& rrid,
                        Integer sort, Integer total, Integer ftype, const Text& content) = 0;
    virtual Text mmsFileMT(const Text& sn, const Text& pwd, const Text& rrid,
                           const Text& content) = 0;
    virtual Text mdMmsSend(const Text& sn, const Text& pwd, const Text& title, const Text& mobile,
                           const Text& content, const Text& stime) = 0;
};

/// The gateway's SOAP interface, full form: the common operations and these.
class WebServiceSoap : public CommonSoap {
  public:
    virtual Text SendSMS(const Text& sn, const Text& pwd, const Text& mobile,
                         const Text& content) = 0;
    virtual Text SendSMS_R(const Text& sn, const Text& pwd, const Text& mobile, const Text& content,
                           const Text& rrid) = 0;
    virtual Text SendSMSEx(const Text& sn, const Text& pwd, const Text& mobile, const Text& content,
                           const Text& subcode) = 0;
    virtual Text SendSMSEx_R(const Text& sn, const Text& pwd, const Text& mobile,
                             const Text& content, const Text& subcode, const Text& rrid) = 0;
    virtual Text UnRegister(const Text& sn, const Text& pwd) = 0;
    virtual Text ChargUp(const Text& sn, const Text& pwd, const Text& cardno,
                         const Text& cardpwd) = 0;
    virtual Text GetBalance(const Text& sn, const Text& pwd) = 0;
    virtual Text GetStatus(const Text& sn, const Text& pwd) = 0;
    virtual Text GetCode(const Text& sn, const Text& pwd) = 0;
    virtual Text UDPPwd(const Text& sn, const Text& pwd, const Text& newpwd) = 0;
    virtual Text UDPSIGN(const Text& sn, const Text& pwd, const Text& sign) = 0;
    virtual Text UDPSIGNEX(const Text& sn, const Text& pwd, const Text& subcode, const Text& sign,
                           const Text& comName) = 0;
    virtual ArrayOfMOBody RECSMS(const Text& sn, const Text& pwd) = 0;
    virtual ArrayOfMOBody RECSMSEx(const Text& sn, const Text& pwd, const Text& subcode) = 0;
    virtual ArrayOfMOBody RECSMS_UTF8(const Text& sn, const Text& pwd) = 0;
    virtual ArrayOfMOBody RECSMSEx_UTF8(const Text& sn, const Text& pwd, const Text& subcode) = 0;
    virtual Text CHECKSIGN(const Text& sn, const Text& pwd, const Text& subcode, const Text& mobile,
                           const Text& route) = 0;
    virtual ArrayOfSPTypeBody GETSPTYPE(const Text& sn, const Text& pwd) = 0;
    virtual Text Register(const Text& sn, const Text& pwd, const Text& province, const Text& city,
                          const Text& trade, const Text& entname, const Text& linkman,
                          const Text& phone, const Text& mobile, const Text& email, const Text& fax,
                          const Text& address, const Text& postcode, const Text& sign) = 0;
    virtual Text GetFlag(const Text& sn, const Text& pwd) = 0;
    virtual Text SMSTest(const Text& sn, const Text& pwd, const Text& mobile) = 0;
    virtual Text TestCode(const Text& content) = 0;
    virtual std::unique_ptr<Report> REPORT(const Text& sn, const Text& pwd, const Text& ext,
                                           Integer node) = 0;
    virtual std::unique_ptr<RegistryInfo> GetAllInfo(const Text& sn, const Text& pwd) = 0;
    virtual Double SetGaoDuan(const Text& sn, const Text& pwd, const Text& gd) = 0;
    virtual Text mdAudioSend(const Text& sn, const Text& pwd, const Text& title, const Text& mobile,
                             const Text& txt, const Text& content, const Text& srcnumber,
                             const Text& stime) = 0;
    virtual Text mdFaxSend(const Text& sn, const Text& pwd, const Text& title, const Text& mobile,
                           const Text& content, const Text& srcnumber, const Text& stime) = 0;
};

/// The operations of WebServiceSoap in the contract's order: each one's wire
/// name and parameter names; the types are the declaration's. The reduced
/// unit takes the common operations' rows from here.
inline constexpr std::tuple kWebServiceSoapRows{
    Operation<&WebServiceSoap::SendSMS>("SendSMS", {"sn", "pwd", "mobile", "content"}),
    Operation<&WebServiceSoap::SendSMS_R>("SendSMS_R", {"sn", "pwd", "mobile", "content", "rrid"}),
    Operation<&WebServiceSoap::SendSMSEx>("SendSMSEx",
                                          {"sn", "pwd", "mobile", "content", "subcode"}),
    Operation<&WebServiceSoap::SendSMSEx_R>("SendSMSEx_R",
                                            {"sn", "pwd", "mobile", "content", "subcode", "rrid"}),
    Operation<&WebServiceSoap::UnRegister>("UnRegister", {"sn", "pwd"}),
    Operation<&WebServiceSoap::ChargUp>("ChargUp", {"sn", "pwd", "cardno", "cardpwd"}),
    Operation<&WebServiceSoap::GetBalance>("GetBalance", {"sn", "pwd"}),
    Operation<&WebServiceSoap::GetStatus>("GetStatus", {"sn", "pwd"}),
    Operation<&WebServiceSoap::GetCode>("GetCode", {"sn", "pwd"}),
    Operation<&WebServiceSoap::UDPPwd>("UDPPwd", {"sn", "pwd", "newpwd"}),
    Operation<&WebServiceSoap::UDPSIGN>("UDPSIGN", {"sn", "pwd", "sign"}),
    Operation<&WebServiceSoap::UDPSIGNEX>("UDPSIGNEX", {"sn", "pwd", "subcode", "sign", "comName"}),
    Operation<&WebServiceSoap::RECSMS>("RECSMS", {"sn", "pwd"}),
    Operation<&WebServiceSoap::RECSMSEx>("RECSMSEx", {"sn", "pwd", "subcode"}),
    Operation<&WebServiceSoap::RECSMS_UTF8>("RECSMS_UTF8", {"sn", "pwd"}),
    Operation<&WebServiceSoap::RECSMSEx_UTF8>("RECSMSEx_UTF8", {"sn", "pwd", "subcode"}),
    Operation<&WebServiceSoap::CHECKSIGN>("CHECKSIGN", {"sn", "pwd", "subcode", "mobile", "route"}),
    Operation<&WebServiceSoap::GETSPTYPE>("GETSPTYPE", {"sn", "pwd"}),
    Operation<&WebServiceSoap::Register>(
        "Register", {"sn", "pwd", "province", "city", "trade", "entname", "linkman", "phone",
                     "mobile", "email", "fax", "address", "postcode", "sign"}),
    Operation<&WebServiceSoap::GetFlag>("GetFlag", {"sn", "pwd"}),
    Operation<&WebServiceSoap::SMSTest>("SMSTest", {"sn", "pwd", "mobile"}),
    Operation<&WebServiceSoap::TestCode>("TestCode", {"content"}),
    Operation<&WebServiceSoap::REPORT>("REPORT", {"sn", "pwd", "ext", "node"}),
    Operation<&WebServiceSoap::GetAllInfo>("GetAllInfo", {"sn", "pwd"}),
    Operation<&WebServiceSoap::SetGaoDuan>("SetGaoDuan", {"sn", "pwd", "gd"}),
    Operation<&WebServiceSoap::mt>("mt",
                                   {"sn", "pwd", "mobile", "content", "ext", "stime", "rrid"}),
    Operation<&WebServiceSoap::mdSmsSend>(
        "mdSmsSend", {"sn", "pwd", "mobile", "content", "ext", "stime", "rrid"}),
    Operation<&WebServiceSoap::mo>("mo", {"sn", "pwd"}),
    Operation<&WebServiceSoap::mo2>("mo2", {"sn", "pwd", "maxID"}),
    Operation<&WebServiceSoap::msgid>("msgid", {"sn", "pwd"}),
    Operation<&WebServiceSoap::balance>("balance", {"sn", "pwd"}),
    Operation<&WebServiceSoap::gxmt>("gxmt",
                                     {"sn", "pwd", "mobile", "content", "ext", "stime", "rrid"}),
    Operation<&WebServiceSoap::fileMT>(
        "fileMT", {"sn", "pwd", "fname", "rrid", "sort", "total", "ftype", "content"}),
    Operation<&WebServiceSoap::mmsFileMT>("mmsFileMT", {"sn", "pwd", "rrid", "content"}),
    Operation<&WebServiceSoap::mdMmsSend>("mdMmsSend",
                                          {"sn", "pwd", "title", "mobile", "content", "stime"}),
    Operation<&WebServiceSoap::mdAudioSend>(
        "mdAudioSend", {"sn", "pwd", "title", "mobile", "txt", "content", "srcnumber", "stime"}),
    Operation<&WebServiceSoap::mdFaxSend>(
        "mdFaxSend", {"sn", "pwd", "title", "mobile", "content", "srcnumber", "stime"}),
};

/// The description of WebServiceSoap: its 37 operations in declared order.
const InterfaceInfo& WebServiceSoapInfo();

/// Registers `info` as both descriptions of WebServiceSoap are: under
/// `serviceNamespace` with WSDL encoding "utf-8", and SOAP action
/// `serviceNamespace` + operation name. Throws as InvokeRegistry does.
void RegisterSoapInterface(InvokeRegistry& registry, const InterfaceInfo& info,
                           std::string_view serviceNamespace);

/// Registers WebServiceSoap (WSDL encoding "utf-8", SOAP action
/// `serviceNamespace` + operation name) and the eight record and array types,
/// all under `serviceNamespace` with their own names as XML type names.
/// Meant to run once per run, before RegisterWebservice1; a second call on the
/// same registry throws RegistrationError and leaves the registry unchanged.
void RegisterWebservice(InvokeRegistry& registry, std::string_view serviceNamespace);

}  // namespace service::webservice
