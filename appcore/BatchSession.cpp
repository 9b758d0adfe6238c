#include "appcore/BatchSession.h"

#include <utility>

#include "appcore/WindowText.h"
#include "fax/SendBatch.h"
#include "journal/SendLog.h"

namespace app {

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

ProgressText BatchProgressTextFor(const SendProgress& progress, std::size_t index,
                                  std::size_t count, const std::string& number) {
    ProgressText text = ProgressTextFor(progress);
    text.status = "第 " + std::to_string(index + 1) + " 个，共 " + std::to_string(count) + " 个：" +
                  number + "。" + text.status;
    return text;
}

namespace {

// Why one number did not get through, in a few words.
std::string WhyNotUtf8(const fax::SendOutcome& outcome) {
    switch (outcome.kind) {
        case fax::SendOutcome::Kind::Refused:
            return "网关拒绝了这份传真，应答 " + std::to_string(outcome.refusalCode);
        case fax::SendOutcome::Kind::Failed:
            return "发送失败：" + FailureReasonUtf8(outcome.failure, outcome.excerpt);
        case fax::SendOutcome::Kind::NotSent:
            if (outcome.failure.kind == fax::SendError::Other) {
                return "没有发出：传真记录无法写入，没有记录的传真不会发出（" +
                       outcome.failure.reason + "）";
            }
            return "没有发出（发送已取消）";
        case fax::SendOutcome::Kind::DocumentError:
            return "文件无法读取：" + outcome.documentText;
        case fax::SendOutcome::Kind::Answered:
            break;
    }
    return {};
}

}  // namespace

Notice BatchSummaryFor(const std::vector<std::string>& numbers,
                       const std::vector<fax::SendOutcome>& outcomes) {
    const BatchCounts counts = CountOutcomes(outcomes);
    std::string text = "这份文件共发往 " + std::to_string(numbers.size()) + " 个号码：网关接受 " +
                       std::to_string(counts.accepted) + " 个，拒绝 " +
                       std::to_string(counts.refused) + " 个，失败 " +
                       std::to_string(counts.failed) + " 个，未发送 " +
                       std::to_string(counts.notSent) + " 个。";
    const bool allThrough = counts.accepted == outcomes.size();
    if (!allThrough) {
        text += "\n\n没有发成的号码和原因：";
        for (std::size_t i = 0; i < outcomes.size() && i < numbers.size(); ++i) {
            if (outcomes[i].kind != fax::SendOutcome::Kind::Answered) {
                text += "\n" + numbers[i] + "：" + WhyNotUtf8(outcomes[i]);
            }
        }
        text += "\n\n可以在传真记录中对这一批选择“仅重发失败的”。";
    }
    return Notice{!allThrough, text};
}

std::string DuplicateBatchQuestionUtf8(const std::vector<journal::SendRecord>& earlier, int hours) {
    std::string text = "这份文件在最近 " + std::to_string(hours) + " 小时内已经发往下面 " +
                       std::to_string(earlier.size()) + " 个号码：";
    for (const journal::SendRecord& record : earlier) {
        text += "\n" + record.intent.destination + "（记录 " + std::to_string(record.id) + "，";
        text += record.end.outcome == journal::Outcome::Accepted
                    ? "编号 " + record.end.jobId + "）"
                    : "结果不明，请先查看网关的状态报告）";
    }
    return text + "\n\n再发一次会重复收费。仍要发给全部号码吗？";
}

BatchSession::BatchSession(SendView& view, SendJob::Wake wake, BatchRecording recording)
    : view_(view), recording_(recording), session_(view, std::move(wake), Steps()) {}

bool BatchSession::Start(const fax::ServiceSettings& settings, BatchRequest request) {
    if (session_.Running() || request.numbers.empty()) {
        return false;
    }
    request_ = std::move(request);
    settings_ = settings;
    batchId_ = journal::NewBatchId();
    return session_.Start(settings, {request_.path, request_.typedPath});
}

void BatchSession::Woken() {
    session_.Woken();
    if (!askDuplicates_) {
        return;
    }
    askDuplicates_ = false;
    std::vector<journal::SendRecord> earlier;
    {
        const std::lock_guard lock(shared_->mutex);
        earlier = shared_->duplicates;
    }
    // The default is not to send again.
    if (view_.Ask(DuplicateBatchQuestionUtf8(earlier, recording_.duplicateWindowHours), false)) {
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
        const std::size_t index = shared_->index.load();
        return BatchProgressTextFor(progress, index, request_.numbers.size(),
                                    request_.numbers.at(index));
    };
    steps.notice = [this](const SendRequest&, const fax::SendOutcome&,
                          bool closing) -> std::optional<Notice> {
        bool duplicates = false;
        {
            const std::lock_guard lock(shared_->mutex);
            outcomes_ = shared_->outcomes;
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
        return BatchSummaryFor(numbers_, outcomes_);
    };
    return steps;
}

SendJob::Work BatchSession::Work(const fax::ServiceSettings& settings) {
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
        std::vector<std::optional<std::int64_t>> rows(numbers.size());
        std::vector<std::int64_t> started(numbers.size(), 0);
        std::vector<std::string> unrecorded(numbers.size());
        journal::Journal* const log = recording.journal;
        hooks.beforeBatch = [&](const fax::DocumentFacts& read) {
            facts = read;
            if (log == nullptr || again) {
                return true;
            }
            const std::int64_t now = journal::NowMs();
            std::vector<journal::SendRecord> found;
            for (const std::string& number : numbers) {
                const auto earlier =
                    log->FindDuplicate(read.sha256, number, recording.duplicateWindowHours, now);
                if (earlier && earlier->has_value()) {
                    found.push_back(**earlier);
                }
            }
            const std::lock_guard lock(shared->mutex);
            shared->duplicates = std::move(found);
            return shared->duplicates.empty();
        };
        hooks.beforeEach = [&](std::size_t i) {
            shared->index = i;
            if (log == nullptr) {
                return true;
            }
            started[i] = journal::NowMs();
            fax::ServiceSettings to = settings;
            to.FaxDestination = numbers[i];
            journal::SendIntent intent = journal::IntentFor(to, request.path, *facts, started[i]);
            intent.batchId = batchId;
            const auto id = log->RecordIntent(intent);
            if (!id) {
                unrecorded[i] = id.error().path + ": " + id.error().detail;
                return false;  // never sent unrecorded
            }
            rows[i] = *id;
            return true;
        };
        hooks.afterEach = [&](std::size_t i, const fax::SendOutcome& outcome) {
            if (rows[i]) {
                (void)log->RecordEnd(
                    *rows[i], journal::EndOf(outcome, settings, journal::NowMs() - started[i]));
            }
        };
        std::vector<fax::SendOutcome> outcomes =
            fax::SendBatch(settings, request.path, numbers, hooks);
        for (std::size_t i = 0; i < outcomes.size() && i < unrecorded.size(); ++i) {
            if (!unrecorded[i].empty()) {
                outcomes[i].failure.kind = fax::SendError::Other;
                outcomes[i].failure.reason = unrecorded[i];
            }
        }
        const std::lock_guard lock(shared->mutex);
        shared->outcomes = std::move(outcomes);
        fax::SendOutcome done;
        done.kind = fax::SendOutcome::Kind::Answered;  // each number's own is in `outcomes`
        return done;
    };
}

}  // namespace app
