#pragma once
// The delivery reports: the gateway's REPORT items newer than the highest
// kept, kept raw in the journal and tied to the sends whose job id they carry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fax/ServiceSettings.h"
#include "journal/Journal.h"
#include "soapclient/Call.h"

namespace journalsync {

struct SyncSummary {
    int added = 0;  ///< items new to the journal
    /// Of those, the items that tie to no send (sent from elsewhere).
    std::vector<journal::ReportItem> unmatched;
};

struct SyncProblem {
    std::optional<journal::Error> journal;  ///< the journal failed, else the call
    std::string message;                    ///< the call's failure, one line
    /// The call's failure by kind, for words of the reader's own language.
    std::optional<soapclient::CallError> call;
};

/// The job id an item's text carries: its last run of six or more digits,
/// else empty. The gateway's words are kept whole beside it.
std::string JobIdIn(std::string_view text);

/// Calls REPORT on the gateway of `settings` (the form binding) for items
/// after the highest one kept, and keeps them.
fax::Expected<SyncSummary, SyncProblem> Sync(journal::Journal& store,
                                             const fax::ServiceSettings& settings);

}  // namespace journalsync
