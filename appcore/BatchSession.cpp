/*
 * Sends one document to several numbers as a single run of the session. Start keeps the request,
 * the settings and a new batch id; Work builds the closure the worker runs; the notice step copies
 * the results back and sums them up. The two threads meet in one Shared object per run, its
 * vectors guarded by the mutex and its index atomic. When earlier sends turn up, the run stops
 * short, Woken asks once the session is done with it, and a yes runs the same request again
 * without that check.
 */
#include "appcore/BatchSession.h"

#include <algorithm>
#include <utility>

#include "appcore/JournalModel.h"
#include "appcore/WindowText.h"
#include "fax/Paths.h"
#include "fax/SendBatch.h"
#include "journal/SendLog.h"

namespace app {

// A document that could not be read counts as failed: Answered, Failed and DocumentError give
// accepted 1 and failed 2. Each outcome raises exactly one count.
BatchCounts CountOutcomes(const std::vector<fax::SendOutcome>& outcomes) {
    BatchCounts counts;
    for (const fax::SendOutcome& outcome : outcomes) {
        switch (outcome.kind) {
            case fax::SendOutcome::Kind::Answered:
                ++counts.accepted;
                break;
            case fax::SendOutcome::Kind::Refused:
                ++counts.refused;
                break;
            case fax::SendOutcome::Kind::Failed:
            case fax::SendOutcome::Kind::DocumentError:
                ++counts.failed;
                break;
            case fax::SendOutcome::Kind::NotSent:
                ++counts.notSent;
                break;
        }
    }
    return counts;
}

// Only the status gains the prefix. Index 1 of 3 reads "第 2 个，共 3 个", since the index counts from
// 0.
ProgressText BatchProgressTextFor(const SendProgress& progress, std::size_t index,
                                  std::size_t count, const std::string& number) {
    ProgressText text = ProgressTextFor(progress);
    text.status = "第 " + std::to_string(index + 1) + " 个，共 " + std::to_string(count) + " 个：" +
                  number + "。" + text.status;
    return text;
}

namespace {

// Why one number did not get through, in the words a single send's box
// uses for the same end.
std::string WhyNotUtf8(const fax::SendOutcome& outcome, const std::string& typedPath) {
    // All three tests are needed. Work marks an unrecorded number through the failure's kind and
    // reason alone, so a NotSent without that reason falls through to the general wording.
    if (outcome.kind == fax::SendOutcome::Kind::NotSent &&
        outcome.failure.kind == fax::SendError::Other && !outcome.failure.reason.empty()) {
        // The worker put the journal's own text there.
        return outcome.failure.reason + "没有记录的传真不会发出，这个号码没有发送。";
    }
    return OutcomeInBriefUtf8(outcome, typedPath);
}

// Has three ends: the counts alone when all were accepted, one shared reason for an unreadable
// document, otherwise the reasons grouped by their text.
Notice Summary(const std::vector<std::string>& numbers,
               const std::vector<fax::SendOutcome>& outcomes, const std::string& typedPath) {
    const BatchCounts counts = CountOutcomes(outcomes);
    std::string text = "这份文件共发往 " + std::to_string(numbers.size()) + " 个号码：网关接受 " +
                       std::to_string(counts.accepted) + " 个，拒绝 " +
                       std::to_string(counts.refused) + " 个，失败 " +
                       std::to_string(counts.failed) + " 个，未发送 " +
                       std::to_string(counts.notSent) + " 个。";
    const bool allThrough = counts.accepted == outcomes.size();
    if (allThrough) {
        return Notice{false, text};
    }
    // A document that cannot be read fails every number alike: said once.
    const auto unread = std::find_if(outcomes.begin(), outcomes.end(), [](const auto& outcome) {
        return outcome.kind == fax::SendOutcome::Kind::DocumentError;
    });
    if (unread != outcomes.end()) {
        return Notice{true, text + "\n\n" + WhyNotUtf8(*unread, typedPath)};
    }
    // Numbers that failed alike share one line, in the order they came.
    std::vector<std::pair<std::string, std::string>> lines;  // why, numbers
    // Outcomes and numbers are matched by position, and the double bound keeps both lookups in
    // range should the lengths differ.
    for (std::size_t i = 0; i < outcomes.size() && i < numbers.size(); ++i) {
        if (outcomes[i].kind == fax::SendOutcome::Kind::Answered) {
            continue;
        }
        const std::string why = WhyNotUtf8(outcomes[i], typedPath);
        // A linear search over a vector keeps the order of first appearance, which a sorted map
        // would lose. If A and C time out and B is refused, the lines are "A、C" and then "B".
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&](const auto& line) { return line.first == why; });
        if (same == lines.end()) {
            lines.emplace_back(why, numbers[i]);
        } else {
            same->second += "、" + numbers[i];
        }
    }
    text += "\n\n没有发成的号码和原因：";
    for (const auto& [why, those] : lines) {
        text += "\n" + those + "：" + why;
    }
    text += "\n\n可以在传真记录中对这一批选择“仅重发失败的”。";
    return Notice{true, text};
}

}  // namespace

Notice BatchSummaryFor(const std::vector<std::string>& numbers,
                       const std::vector<fax::SendOutcome>& outcomes, const std::string& typedPath,
                       const std::vector<std::string>& endsUnrecorded) {
    Notice notice = Summary(numbers, outcomes, typedPath);
    // An empty list must be skipped here, because EndUnrecordedUtf8 takes it to mean a single
    // send. The added text leaves the box's kind alone: a fully accepted batch keeps its plain
    // box.
    if (!endsUnrecorded.empty()) {
        notice.text += "\n\n" + EndUnrecordedUtf8(endsUnrecorded);
    }
    return notice;
}

std::string DuplicateBatchQuestionUtf8(const std::vector<journal::SendRecord>& earlier, int hours) {
    std::string text = "这份文件在最近 " + std::to_string(hours) + " 小时内已经发往下面 " +
                       std::to_string(earlier.size()) + " 个号码：";
    for (const journal::SendRecord& record : earlier) {
        text += "\n" + record.intent.destination + "（记录 " + std::to_string(record.id) + "，";
        // Whatever is not Accepted is worded as unknown, so the caller should pass rows of those
        // two outcomes only.
        text += record.end.outcome == journal::Outcome::Accepted
                    ? "编号 " + JobIdInBriefUtf8(record.end.jobId) + "）"
                    : "结果不明，请先查看网关的状态报告）";
    }
    return text + "\n\n再发一次会重复收费。仍要发给全部号码吗？";
}

// True does not promise a journal: after a yes to the question `journal` is empty and the batch
// goes unrecorded. It is reset first so that no earlier journal survives a failed opening.
bool OpenBatchJournal(SendView& view, std::optional<journal::Journal>& journal) {
    journal.reset();
    auto opened = journal::Journal::Open(fax::DefaultJournalPath());
    if (opened) {
        journal.emplace(std::move(*opened));
        return true;
    }
    return view.Ask(JournalUnavailableQuestion(opened.error()), false);
}

// Steps() runs while the members declared after session_ do not exist yet, so it may only capture
// `this` and must read none of them.
BatchSession::BatchSession(SendView& view, SendJob::Wake wake, BatchRecording recording)
    : view_(view), recording_(recording), session_(view, std::move(wake), Steps()) {}

bool BatchSession::Start(const fax::ServiceSettings& settings, BatchRequest request) {
    // A running batch still reads request_ for its progress text, so nothing may be overwritten
    // before this test. Refusing an empty list also keeps the lookup of the first number valid.
    if (session_.Running() || request.numbers.empty()) {
        return false;
    }
    request_ = std::move(request);
    settings_ = settings;
    batchId_ = journal::NewBatchId();
    return session_.Start(settings, {request_.path, request_.typedPath});
}

void BatchSession::Woken() {
    // The session goes first: its notice step is what sets askDuplicates_.
    session_.Woken();
    if (!askDuplicates_) {
        return;
    }
    // Cleared before Ask, so a further Woken while the question is open does not put it twice.
    askDuplicates_ = false;
    std::vector<journal::SendRecord> earlier;
    {
        // Copied under the lock and released at once, so the mutex is not held while the user
        // thinks.
        const std::lock_guard lock(shared_->mutex);
        earlier = shared_->duplicates;
    }
    // The default is not to send again.
    if (view_.Ask(DuplicateBatchQuestionUtf8(earlier, recording_.duplicateWindowHours), false)) {
        // Raised only around this start, as Work copies it into the closure. Going straight to
        // session_ keeps the batch id and request of the first attempt.
        again_ = true;
        const fax::ServiceSettings settings = *settings_;
        session_.Start(settings, {request_.path, request_.typedPath});
        again_ = false;
    }
}

SendSteps BatchSession::Steps() {
    SendSteps steps;
    steps.work = [this](const fax::ServiceSettings& settings, const SendRequest&) {
        return Work(settings);
    };
    steps.progressText = [this](const SendProgress& progress) {
        // The index is 0 until the worker moves it, so the first text names the first number.
        const std::size_t index = shared_->index.load();
        return BatchProgressTextFor(progress, index, request_.numbers.size(),
                                    request_.numbers.at(index));
    };
    steps.notice = [this](const SendRequest&, const fax::SendOutcome&,
                          bool closing) -> std::optional<Notice> {
        bool duplicates = false;
        {
            const std::lock_guard lock(shared_->mutex);
            // Copied even when closing, so LastOutcomes holds the run's results although no box
            // appears. The outcome the session passes in is ignored, being only a placeholder.
            outcomes_ = shared_->outcomes;
            endsUnrecorded_ = shared_->endsUnrecorded;
            duplicates = !shared_->duplicates.empty();
        }
        numbers_ = request_.numbers;
        if (duplicates) {
            askDuplicates_ = !closing;  // asked once the session is done with this run
            return std::nullopt;
        }
        if (closing) {
            return std::nullopt;  // the user closed the window: no box
        }
        return BatchSummaryFor(numbers_, outcomes_, request_.typedPath, endsUnrecorded_);
    };
    return steps;
}

SendJob::Work BatchSession::Work(const fax::ServiceSettings& settings) {
    // A new object for each run keeps an earlier run's duplicates from being taken for this one's.
    // The closure shares ownership, so replacing shared_ later does not pull it from under the
    // worker.
    shared_ = std::make_shared<Shared>();
    // The worker gets copies of all it reads: the view's thread may start
    // the next batch once this one has ended.
    return [settings, request = request_, shared = shared_, recording = recording_, again = again_,
            batchId = batchId_](const std::atomic<bool>& stop, const fax::ProgressFn& progress) {
        const std::vector<std::string>& numbers = request.numbers;
        fax::BatchHooks hooks;
        hooks.stop = &stop;
        hooks.progress = [&](const fax::BatchProgress& at) {
            shared->index = at.index;
            progress(at.sent, at.total);
        };
        std::optional<fax::DocumentFacts> facts;
        // These vectors run parallel to `numbers`. An empty entry in `rows` means no intent was
        // written for that number.
        std::vector<std::optional<std::int64_t>> rows(numbers.size());
        std::vector<std::int64_t> started(numbers.size(), 0);
        std::vector<std::string> unrecorded(numbers.size());
        // Only the pointer was copied with `recording`: the journal must outlive the worker. Null
        // turns off both the recording and the duplicate check.
        journal::Journal* const log = recording.journal;
        hooks.beforeBatch = [&](const fax::DocumentFacts& read) {
            // Kept before the early return, because beforeEach dereferences `facts` on repeated
            // batches too.
            facts = read;
            if (log == nullptr || again) {
                return true;
            }
            const std::int64_t now = journal::NowMs();
            std::vector<journal::SendRecord> found;
            for (const std::string& number : numbers) {
                const auto earlier =
                    log->FindDuplicate(read, number, recording.duplicateWindowHours, now);
                // The outer test says the lookup worked, the inner one that it found a row. A
                // failed lookup counts as no duplicate.
                if (earlier && earlier->has_value()) {
                    found.push_back(**earlier);
                }
            }
            const std::lock_guard lock(shared->mutex);
            shared->duplicates = std::move(found);
            // One hit holds back the whole batch: with three numbers and one earlier send this is
            // false. It is evaluated while the lock is still held.
            return shared->duplicates.empty();
        };
        hooks.beforeEach = [&](std::size_t i) {
            shared->index = i;
            if (log == nullptr) {
                return true;
            }
            started[i] = journal::NowMs();
            // A copy for each number, so the shared settings keep their own destination.
            fax::ServiceSettings to = settings;
            to.FaxDestination = numbers[i];
            journal::SendIntent intent = journal::IntentFor(to, request.path, *facts, started[i]);
            intent.batchId = batchId;
            // The row is written before the request goes out, so a send cut short still leaves a
            // trace with an unknown outcome.
            const auto id = log->RecordIntent(intent);
            if (!id) {
                unrecorded[i] = JournalUnavailableText(id.error());
                return false;  // never sent unrecorded
            }
            rows[i] = *id;
            return true;
        };
        std::vector<std::string> endsUnrecorded;
        hooks.afterEach = [&](std::size_t i, const fax::SendOutcome& outcome) {
            // A row whose end cannot be written stays unknown; the summary says so.
            if (rows[i] &&
                !log->RecordEnd(*rows[i],
                                journal::EndOf(outcome, settings, journal::NowMs() - started[i]))) {
                endsUnrecorded.push_back(numbers[i]);
            }
        };
        std::vector<fax::SendOutcome> outcomes =
            fax::SendBatch(settings, request.path, numbers, hooks);
        // The journal's reasons are put in afterwards, since the outcomes exist only once
        // SendBatch returns. WhyNotUtf8 looks for exactly this pair of kind and reason.
        for (std::size_t i = 0; i < outcomes.size() && i < unrecorded.size(); ++i) {
            if (!unrecorded[i].empty()) {
                outcomes[i].failure.kind = fax::SendError::Other;
                outcomes[i].failure.reason = unrecorded[i];
            }
        }
        // Results are gathered in locals and handed over in one step, so the view's thread never
        // waits on this lock during the sending.
        const std::lock_guard lock(shared->mutex);
        shared->outcomes = std::move(outcomes);
        shared->endsUnrecorded = std::move(endsUnrecorded);
        fax::SendOutcome done;
        done.kind = fax::SendOutcome::Kind::Answered;  // each number's own is in `outcomes`
        return done;
    };
}

}  // namespace app
