/*
 * Holds a SOAP contract as preprocessor data: apart from the interface identifier, nothing is
 * declared until a list is expanded. The caller passes the names of two macros; an operation row
 * calls the first with a name, a result type and one call of the second per parameter, while a
 * property list calls its single macro once per property. Both operation lists are assembled from
 * per-operation macros, so a row they share is spelled once. Rows follow each other without comma
 * or semicolon, so the caller's macros must supply any punctuation. Macros ignore namespaces, so
 * only the prefixes keep these names apart from others.
 */
#pragma once
// The operations and record properties of the gateway's WebServiceSoap, each
// written once. The units webservice and webservice1 expand these lists into
// both their C++ declarations and their description tables, so the two cannot
// drift; the reduced description reuses the full description's rows.
//
// An operation is OP(name, ResultType, P(Type, param)...), a property is
// P(Type, name). Types are the C++ names of service/InvokeRegistry.h (Text,
// Integer, Int64, Double) or the record and array types of the expanding
// unit, found by ordinary name look-up where the list is expanded; so
// RegistryInfo is the expanding unit's own class.

#include <string_view>

namespace service {
/// Interface identifier shared by both descriptions of WebServiceSoap.
inline constexpr std::string_view kWebServiceSoapGuid = "{F790808E-B4BF-D72D-D6C0-3B8652961A63}";
}  // namespace service

// The commas inside P(...) are shielded by its parentheses, so this row hands OP six arguments:
// the name, the result type and four parameters. The number varies from row to row, so the
// caller's OP has to be variadic.
#define WEBSERVICE_OP_SendSMS(OP, P) \
    OP(SendSMS, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content))
// Same parameters as SendSMS with rrid appended at the end.
#define WEBSERVICE_OP_SendSMS_R(OP, P) \
    OP(SendSMS_R, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), P(Text, rrid))
#define WEBSERVICE_OP_SendSMSEx(OP, P)                                                \
    OP(SendSMSEx, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), \
       P(Text, subcode))
// Takes both extras, subcode before rrid. All six parameters are Text, so swapping two of them
// would still compile and only the order tells them apart.
#define WEBSERVICE_OP_SendSMSEx_R(OP, P)                                                \
    OP(SendSMSEx_R, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), \
       P(Text, subcode), P(Text, rrid))
#define WEBSERVICE_OP_UnRegister(OP, P) OP(UnRegister, Text, P(Text, sn), P(Text, pwd))
// The operation name is part of the contract, odd spelling included: the SOAP action is formed
// from it, so tidying it here would rename the operation.
#define WEBSERVICE_OP_ChargUp(OP, P) \
    OP(ChargUp, Text, P(Text, sn), P(Text, pwd), P(Text, cardno), P(Text, cardpwd))
// Distinct from the operation named balance further down, although both take sn and pwd and return
// Text; the full list carries both.
#define WEBSERVICE_OP_GetBalance(OP, P) OP(GetBalance, Text, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_GetStatus(OP, P) OP(GetStatus, Text, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_GetCode(OP, P) OP(GetCode, Text, P(Text, sn), P(Text, pwd))
// The current pwd comes before newpwd; both are Text, so the compiler cannot notice an exchange.
#define WEBSERVICE_OP_UDPPwd(OP, P) OP(UDPPwd, Text, P(Text, sn), P(Text, pwd), P(Text, newpwd))
#define WEBSERVICE_OP_UDPSIGN(OP, P) OP(UDPSIGN, Text, P(Text, sn), P(Text, pwd), P(Text, sign))
// Here subcode pushes sign to fourth place, whereas UDPSIGN has it third.
#define WEBSERVICE_OP_UDPSIGNEX(OP, P)                                              \
    OP(UDPSIGNEX, Text, P(Text, sn), P(Text, pwd), P(Text, subcode), P(Text, sign), \
       P(Text, comName))
// The result type is a bare name, so a unit that expands this row needs its own ArrayOfMOBody in
// scope. The reduced list leaves out the RECSMS rows and so does not need that type.
#define WEBSERVICE_OP_RECSMS(OP, P) OP(RECSMS, ArrayOfMOBody, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_RECSMSEx(OP, P) \
    OP(RECSMSEx, ArrayOfMOBody, P(Text, sn), P(Text, pwd), P(Text, subcode))
// Differs from RECSMS in name only; parameters and result type are the same.
#define WEBSERVICE_OP_RECSMS_UTF8(OP, P) OP(RECSMS_UTF8, ArrayOfMOBody, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_RECSMSEx_UTF8(OP, P) \
    OP(RECSMSEx_UTF8, ArrayOfMOBody, P(Text, sn), P(Text, pwd), P(Text, subcode))
// Here subcode stands before mobile, while in SendSMSEx it comes last, after content.
#define WEBSERVICE_OP_CHECKSIGN(OP, P)                                                \
    OP(CHECKSIGN, Text, P(Text, sn), P(Text, pwd), P(Text, subcode), P(Text, mobile), \
       P(Text, route))
#define WEBSERVICE_OP_GETSPTYPE(OP, P) OP(GETSPTYPE, ArrayOfSPTypeBody, P(Text, sn), P(Text, pwd))
// The longest row: 14 parameters, so OP receives 16 arguments. All are Text, which leaves their
// position as the only safeguard against mixing them up.
#define WEBSERVICE_OP_Register(OP, P)                                                       \
    OP(Register, Text, P(Text, sn), P(Text, pwd), P(Text, province), P(Text, city),         \
       P(Text, trade), P(Text, entname), P(Text, linkman), P(Text, phone), P(Text, mobile), \
       P(Text, email), P(Text, fax), P(Text, address), P(Text, postcode), P(Text, sign))
#define WEBSERVICE_OP_GetFlag(OP, P) OP(GetFlag, Text, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_SMSTest(OP, P) OP(SMSTest, Text, P(Text, sn), P(Text, pwd), P(Text, mobile))
// The one operation without sn and pwd. Its OP call has just three arguments, so an expanding
// macro must not assume that two leading parameters are present.
#define WEBSERVICE_OP_TestCode(OP, P) OP(TestCode, Text, P(Text, content))
// C++ is case-sensitive, so the operation REPORT, its result type Report and the reduced list's
// report are three separate names. The last parameter, node, is a number, unlike the three Text
// ones before it.
#define WEBSERVICE_OP_REPORT(OP, P) \
    OP(REPORT, Report, P(Text, sn), P(Text, pwd), P(Text, ext), P(Integer, node))
// Used by both lists, and the only shared row whose result is a record; the others return Text.
#define WEBSERVICE_OP_GetAllInfo(OP, P) OP(GetAllInfo, RegistryInfo, P(Text, sn), P(Text, pwd))
// The only row with a Double result, though its own argument gd is passed as Text.
#define WEBSERVICE_OP_SetGaoDuan(OP, P) \
    OP(SetGaoDuan, Double, P(Text, sn), P(Text, pwd), P(Text, gd))
// The operations mt, mdSmsSend and gxmt have identical parameter lists of seven Text values, so a
// change to one signature does not carry over to the other two.
#define WEBSERVICE_OP_mt(OP, P)                                                              \
    OP(mt, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), P(Text, ext), \
       P(Text, stime), P(Text, rrid))
#define WEBSERVICE_OP_mdSmsSend(OP, P)                                                \
    OP(mdSmsSend, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), \
       P(Text, ext), P(Text, stime), P(Text, rrid))
#define WEBSERVICE_OP_mo(OP, P) OP(mo, Text, P(Text, sn), P(Text, pwd))
// Adds an Integer maxID to the parameters of mo. The similar parameter of the reduced report is
// spelled maxid and is an Int64, so the two are not interchangeable.
#define WEBSERVICE_OP_mo2(OP, P) OP(mo2, Text, P(Text, sn), P(Text, pwd), P(Integer, maxID))
#define WEBSERVICE_OP_msgid(OP, P) OP(msgid, Text, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_balance(OP, P) OP(balance, Text, P(Text, sn), P(Text, pwd))
#define WEBSERVICE_OP_gxmt(OP, P)                                                              \
    OP(gxmt, Text, P(Text, sn), P(Text, pwd), P(Text, mobile), P(Text, content), P(Text, ext), \
       P(Text, stime), P(Text, rrid))
// Three Integers stand in a row, sort, total and ftype; exchanging them compiles without
// complaint. The Text content follows them, and rrid precedes them.
#define WEBSERVICE_OP_fileMT(OP, P)                                                              \
    OP(fileMT, Text, P(Text, sn), P(Text, pwd), P(Text, fname), P(Text, rrid), P(Integer, sort), \
       P(Integer, total), P(Integer, ftype), P(Text, content))
// A shorter relative of fileMT: no fname and no numbers, only rrid and content after sn and pwd.
#define WEBSERVICE_OP_mmsFileMT(OP, P) \
    OP(mmsFileMT, Text, P(Text, sn), P(Text, pwd), P(Text, rrid), P(Text, content))
// Here title comes before mobile, and stime ends the row with neither ext nor rrid, so arguments
// arranged for mdSmsSend do not fit.
#define WEBSERVICE_OP_mdMmsSend(OP, P)                                              \
    OP(mdMmsSend, Text, P(Text, sn), P(Text, pwd), P(Text, title), P(Text, mobile), \
       P(Text, content), P(Text, stime))
// Eight parameters: txt sits between mobile and content, and srcnumber comes just before stime.
#define WEBSERVICE_OP_mdAudioSend(OP, P)                                              \
    OP(mdAudioSend, Text, P(Text, sn), P(Text, pwd), P(Text, title), P(Text, mobile), \
       P(Text, txt), P(Text, content), P(Text, srcnumber), P(Text, stime))
// The mdAudioSend parameters without txt, seven in all. This row closes the full list, so its
// entry there has no trailing backslash; a row appended after it needs one added to this entry.
#define WEBSERVICE_OP_mdFaxSend(OP, P)                                              \
    OP(mdFaxSend, Text, P(Text, sn), P(Text, pwd), P(Text, title), P(Text, mobile), \
       P(Text, content), P(Text, srcnumber), P(Text, stime))

// WebServiceSoap of unit webservice, in declared order.
// clang-format off
#define WEBSERVICE_OPERATIONS(OP, P)   \
    WEBSERVICE_OP_SendSMS(OP, P)       \
    WEBSERVICE_OP_SendSMS_R(OP, P)     \
    WEBSERVICE_OP_SendSMSEx(OP, P)     \
    WEBSERVICE_OP_SendSMSEx_R(OP, P)   \
    WEBSERVICE_OP_UnRegister(OP, P)    \
    WEBSERVICE_OP_ChargUp(OP, P)       \
    WEBSERVICE_OP_GetBalance(OP, P)    \
    WEBSERVICE_OP_GetStatus(OP, P)     \
    WEBSERVICE_OP_GetCode(OP, P)       \
    WEBSERVICE_OP_UDPPwd(OP, P)        \
    WEBSERVICE_OP_UDPSIGN(OP, P)       \
    WEBSERVICE_OP_UDPSIGNEX(OP, P)     \
    WEBSERVICE_OP_RECSMS(OP, P)        \
    WEBSERVICE_OP_RECSMSEx(OP, P)      \
    WEBSERVICE_OP_RECSMS_UTF8(OP, P)   \
    WEBSERVICE_OP_RECSMSEx_UTF8(OP, P) \
    WEBSERVICE_OP_CHECKSIGN(OP, P)     \
    WEBSERVICE_OP_GETSPTYPE(OP, P)     \
    WEBSERVICE_OP_Register(OP, P)      \
    WEBSERVICE_OP_GetFlag(OP, P)       \
    WEBSERVICE_OP_SMSTest(OP, P)       \
    WEBSERVICE_OP_TestCode(OP, P)      \
    WEBSERVICE_OP_REPORT(OP, P)        \
    WEBSERVICE_OP_GetAllInfo(OP, P)    \
    WEBSERVICE_OP_SetGaoDuan(OP, P)    \
    WEBSERVICE_OP_mt(OP, P)            \
    WEBSERVICE_OP_mdSmsSend(OP, P)     \
    WEBSERVICE_OP_mo(OP, P)            \
    WEBSERVICE_OP_mo2(OP, P)           \
    WEBSERVICE_OP_msgid(OP, P)         \
    WEBSERVICE_OP_balance(OP, P)       \
    WEBSERVICE_OP_gxmt(OP, P)          \
    WEBSERVICE_OP_fileMT(OP, P)        \
    WEBSERVICE_OP_mmsFileMT(OP, P)     \
    WEBSERVICE_OP_mdMmsSend(OP, P)     \
    WEBSERVICE_OP_mdAudioSend(OP, P)   \
    WEBSERVICE_OP_mdFaxSend(OP, P)
// clang-format on

// WebServiceSoap of unit webservice1, in declared order. Its report differs
// from the full REPORT in parameters and result; it has no mdAudioSend and
// no mdFaxSend.
#define WEBSERVICE1_OP_report(OP, P) OP(report, Text, P(Text, sn), P(Text, pwd), P(Int64, maxid))
// clang-format off
#define WEBSERVICE1_OPERATIONS(OP, P) \
    WEBSERVICE_OP_mt(OP, P)           \
    WEBSERVICE_OP_mdSmsSend(OP, P)    \
    WEBSERVICE_OP_mo(OP, P)           \
    WEBSERVICE_OP_mo2(OP, P)          \
    WEBSERVICE1_OP_report(OP, P)      \
    WEBSERVICE_OP_msgid(OP, P)        \
    WEBSERVICE_OP_balance(OP, P)      \
    WEBSERVICE_OP_gxmt(OP, P)         \
    WEBSERVICE_OP_fileMT(OP, P)       \
    WEBSERVICE_OP_mmsFileMT(OP, P)    \
    WEBSERVICE_OP_mdMmsSend(OP, P)    \
    WEBSERVICE_OP_GetAllInfo(OP, P)
// clang-format on

// Account information; both units declare a RegistryInfo with these.
// clang-format off
#define WEBSERVICE_REGISTRYINFO_PROPERTIES(P) \
    P(Text, RESULT)                           \
    P(Text, REGISTRYCODE)                     \
    P(Text, SERVICECODE)                      \
    P(Text, BALANCE)                          \
    P(Text, CREATEDATE)                       \
    P(Text, REGISTRYSTATEID)                  \
    P(Text, PRIORITY)                         \
    P(Text, FIRSTREGISTRYDATE)                \
    P(Text, REGISTRYDATE)                     \
    P(Text, AGENTID)                          \
    P(Text, PRODUCTNAME)                      \
    P(Text, DESTMOBILE)                       \
    P(Text, FLAG)                             \
    P(Text, REPLYCONTENT)                     \
    P(Text, ISRETURN)                         \
    P(Text, VERSION)                          \
    P(Text, GRADE)                            \
    P(Text, PARENT)                           \
    P(Text, SUBSIDIARY)                       \
    P(Text, ROLES)                            \
    P(Text, BALSTATUS)                        \
    P(Text, DISCOUNT)
// clang-format on

// One received message.
// clang-format off
#define WEBSERVICE_MOBODY_PROPERTIES(P) \
    P(Text, total_num)                  \
    P(Text, this_num)                   \
    P(Text, recvtel)                    \
    P(Text, sender)                     \
    P(Text, content)                    \
    P(Text, recdate)
// clang-format on
// One service type entry.
// clang-format off
#define WEBSERVICE_SPTYPEBODY_PROPERTIES(P) \
    P(Text, command)                        \
    P(Text, stype)                          \
    P(Text, fee)                            \
    P(Text, maxfee)                         \
    P(Text, content)                        \
    P(Text, gatetype)
// clang-format on
// One status report item.
// clang-format off
#define WEBSERVICE_BODY_PROPERTIES(P) \
    P(Text, id)                       \
    P(Text, recvtel)                  \
    P(Text, sender)                   \
    P(Text, content)                  \
    P(Text, recdate)
// clang-format on
// One batch of status report items.
// clang-format off
#define WEBSERVICE_REPORT_PROPERTIES(P) \
    P(Integer, result)                  \
    P(Integer, total_num)               \
    P(ArrayOfBody, bodys)
// clang-format on
