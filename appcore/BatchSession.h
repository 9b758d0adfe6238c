#pragma once
// One document to several numbers from the window, written once for every
// view: a SendSession whose work is the core's batch, whose progress dialog
// says which recipient of how many, and whose box at the end sums up each
// number's outcome. Each number's journal row is written around its own
// request, all under one batch id; the duplicate question comes once.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "appcore/ProgressText.h"
#include "appcore/SendNotice.h"
#include "appcore/SendSession.h"
#include "fax/SendDocument.h"
#include "journal/Journal.h"

namespace app {

/// One press of send in the recipients dialog.
struct BatchRequest {
    /// The document's path, bytes as the file system takes them.
    std::string path;
    /// The path box's text (UTF-8), which the messages name.
    std::string typedPath;
    /// The numbers, digits only, each once.
    std::vector<std::string> numbers;
};

/// Where a batch is recorded: nothing when `journal` is null.
struct BatchRecording {
    journal::Journal* journal = nullptr;
    int duplicateWindowHours = journal::kDefaultDuplicateWindowHours;
};

/// How many numbers ended each way.
struct BatchCounts {
    std::size_t accepted = 0;
    std::size_t refused = 0;
    std::size_t failed = 0;
    std::size_t notSent = 0;
};
BatchCounts CountOutcomes(const std::vector<fax::SendOutcome>& outcomes);

/// The dialog's texts: "第 I 个，共 N 个：NUMBER。" before the one-send
/// status, the bytes as for one send. `index` counts from 0.
ProgressText BatchProgressTextFor(const SendProgress& progress, std::size_t index,
                                  std::size_t count, const std::string& number);

/// The box at the end: the counts (accepted, refused, failed, not sent),
/// then the numbers that did not get through and why, in the words of
/// OutcomeInBriefUtf8, numbers with the same reason on one line; a document
/// that could not be read is said once (naming `typedPath`), not per
/// number; then the numbers in `endsUnrecorded` (EndUnrecordedUtf8). The
/// error box when any number did not get through.
Notice BatchSummaryFor(const std::vector<std::string>& numbers,
                       const std::vector<fax::SendOutcome>& outcomes, const std::string& typedPath,
                       const std::vector<std::string>& endsUnrecorded = {});

/// The question before a batch some of whose numbers already got the
/// document within `hours`: a line per such number with when and its id.
/// The default answer is not to send.
std::string DuplicateBatchQuestionUtf8(const std::vector<journal::SendRecord>& earlier, int hours);

/// The journal a batch records in, at its usual place, into `journal`. One
/// that cannot be used is asked about through `view` (No by default), and
/// `journal` stays empty; false when the user said No.
bool OpenBatchJournal(SendView& view, std::optional<journal::Journal>& journal);

class BatchSession {
  public:
    /// `wake` as for SendSession.
    BatchSession(SendView& view, SendJob::Wake wake, BatchRecording recording = {});
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    /// Sends the document to each number with its own copy of `settings`.
    /// False, doing nothing, while a send runs or when there is no number.
    bool Start(const fax::ServiceSettings& settings, BatchRequest request);
    bool Running() const noexcept { return session_.Running(); }
    /// As SendSession's.
    void ProgressDue() { session_.ProgressDue(); }
    void Woken();
    void CancelRequested() { session_.CancelRequested(); }
    bool CloseRequested() { return session_.CloseRequested(); }
    void Shutdown() noexcept { session_.Shutdown(); }

    /// The last batch's numbers, outcomes and id (empty before one ended).
    const std::vector<std::string>& LastNumbers() const noexcept { return numbers_; }
    const std::vector<fax::SendOutcome>& LastOutcomes() const noexcept { return outcomes_; }
    const std::string& LastBatchId() const noexcept { return batchId_; }

  private:
    // What the worker shares with the view's thread.
    struct Shared {
        std::atomic<std::size_t> index{0};
        std::mutex mutex;
        std::vector<fax::SendOutcome> outcomes;
        std::vector<journal::SendRecord> duplicates;
        std::vector<std::string> endsUnrecorded;
    };
    SendSteps Steps();
    SendJob::Work Work(const fax::ServiceSettings& settings);

    SendView& view_;
    BatchRecording recording_;
    SendSession session_;
    std::shared_ptr<Shared> shared_;
    std::optional<fax::ServiceSettings> settings_;  // kept for the send after a yes
    bool again_ = false;
    bool askDuplicates_ = false;
    std::vector<std::string> numbers_;
    std::vector<fax::SendOutcome> outcomes_;
    std::vector<std::string> endsUnrecorded_;
    std::string batchId_;
    BatchRequest request_;
};

}  // namespace app
