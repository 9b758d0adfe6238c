/*
 * Fetches delivery reports newer than the journal's highest known item and stores them. The
 * journal supplies the starting point, the REPORT call returns the items, each is cleaned and
 * given a job id where one can be found, and the journal then keeps them all and says which remain
 * unmatched. Journal faults and gateway faults come back in different members of SyncProblem, and
 * either one ends the sync.
 */
#include "journalsync/Sync.h"

#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "journal/SendLog.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"
#include "soapclient/Utf.h"

namespace journalsync {

// Returns the last run of at least six digits, or an empty string when there is none. In "job
// 1234567 page 12" the run 12 is too short, so the result is 1234567; with two long runs the later
// one replaces the earlier. Setting `i` to the end of a run keeps its tail from being examined as
// a run of its own.
std::string JobIdIn(std::string_view text) {
    std::string found;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end - i >= 6) {
            found = std::string(text.substr(i, end - i));
        }
        i = end;
    }
    return found;
}

fax::Expected<SyncSummary, SyncProblem> Sync(journal::Journal& store,
                                             const fax::ServiceSettings& settings) {
    const std::string serial(settings.AccountSerial.Reveal());
    const auto highest = store.HighestReportItem(settings.ServiceHost, serial);
    if (!highest) {
        return fax::Unexpected(SyncProblem{highest.error(), {}, {}});
    }
    service::InvokeRegistry registry;
    service::webservice::RegisterWebservice(registry, settings.ServiceNamespace);
    service::webservice1::RegisterWebservice1(registry, settings.ServiceNamespace);
    const soapclient::Invoker invoker(registry, fax::GatewayEndpoint(settings),
                                      settings.ServiceNamespace, soapclient::Binding::Form);
    const fax::Secret digest = fax::PasswordDigest(settings);
    // node carries the highest item seen: the gateway answers with newer ones.
    const auto result = invoker.Call(
        "REPORT", {*soapclient::FromUtf8(serial), *soapclient::FromUtf8(digest.Reveal()),
                   soapclient::Text(), static_cast<soapclient::Integer>(*highest)});
    if (!result) {
        return fax::Unexpected(
            SyncProblem{std::nullopt, "REPORT failed: " + result.error().message, result.error()});
    }
    const auto* record = std::get_if<soapclient::Record>(&*result);
    const auto* report = record != nullptr
                             ? dynamic_cast<const service::webservice::Report*>(record->get())
                             : nullptr;
    // Covers both an answer that is not a record and a record of another type, since `report` is
    // null in either case.
    if (report == nullptr) {
        return fax::Unexpected(SyncProblem{
            std::nullopt, "REPORT gave no report",
            soapclient::Fail(soapclient::ErrorKind::BadAnswer, "REPORT gave no report").error()});
    }
    // The list holds views, so `digest` must outlive the loop that cleans the items.
    const std::initializer_list<std::string_view> secrets = {digest.Reveal(),
                                                             settings.AccountPassword.Reveal()};
    std::vector<journal::ReportItem> items;
    const std::int64_t now = journal::NowMs();
    for (const auto& body : report->bodys) {
        if (!body) {
            continue;
        }
        journal::ReportItem item;
        const std::string id = soapclient::ToUtf8(body->id);
        try {
            // stoll throws both for text that does not start with a number and for one too large
            // for its type; either way only this item is skipped.
            item.itemId = std::stoll(id);
        } catch (const std::exception&) {
            continue;  // an item without a number cannot be asked past
        }
        item.text = fax::CleanPeerText(soapclient::ToUtf8(body->content), secrets,
                                       fax::PeerTextForm::OneLine);
        // The search runs on the cleaned text, so the job id is taken from the same wording that
        // is stored.
        item.jobId = JobIdIn(item.text);
        item.receivedMs = now;
        items.push_back(std::move(item));
    }
    const auto added = store.KeepReportItems(settings.ServiceHost, serial, items);
    if (!added) {
        return fax::Unexpected(SyncProblem{added.error(), {}, {}});
    }
    SyncSummary summary;
    summary.added = *added;
    const auto unmatched = store.UnmatchedReports();
    if (!unmatched) {
        return fax::Unexpected(SyncProblem{unmatched.error(), {}, {}});
    }
    // The journal may also return unmatched reports from earlier syncs; comparing ids limits the
    // summary to items received in this call.
    for (const journal::ReportItem& item : *unmatched) {
        for (const journal::ReportItem& fresh : items) {
            if (item.itemId == fresh.itemId) {
                summary.unmatched.push_back(item);
            }
        }
    }
    return summary;
}

}  // namespace journalsync
