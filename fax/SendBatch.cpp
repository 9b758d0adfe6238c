/*
 * Sends one document to many numbers from a single read and a single encoding. Batch appends to a
 * vector that SendBatch owns, so outcomes already known survive an exception and only the missing
 * tail is filled in. A recipient's index is its position in that vector, so each pass of the loop
 * appends exactly one outcome. SendBatch itself does not drop duplicates; KeepEachOnce does that
 * for a caller who runs it first.
 */
#include "fax/SendBatch.h"

#include <set>
#include <utility>

#include "fax/FormBody.h"
#include "fax/SendFax.h"
#include "fax/SendSteps.h"

namespace fax {

EncodedContent::EncodedContent(const CountedDocument& document) {
    // The field as a one-send body makes it, so each request is that body.
    FormBody field;
    DocumentContent(document).AppendEncoded(field);
    bytes_ = field.ToString();
}

std::string_view EncodedContent::View() const noexcept {
    return bytes_;
}

namespace {

// Fills `outcomes` as each recipient's is known.
void Batch(const ServiceSettings& settings, const std::string& path,
           std::span<const std::string> numbers, const BatchHooks& hooks,
           std::vector<SendOutcome>& outcomes) {
    // Reserved up front so that the vector does not have to grow between sends, after faxes have
    // already gone out.
    outcomes.reserve(numbers.size());
    const auto report = [&](std::size_t index, const SendOutcome& outcome) {
        if (hooks.afterEach) {
            hooks.afterEach(index, outcome);
        }
    };
    const auto all = [&](const SendOutcome& outcome) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            outcomes.push_back(outcome);
            report(i, outcome);
        }
    };
    if (numbers.empty()) {
        return;
    }
    // Declared outside the block because the view taken below points into it and is used by every
    // send.
    std::optional<EncodedContent> content;
    {
        Expected<DocumentForSend, SendOutcome> read =
            ReadForSend(settings, path, static_cast<bool>(hooks.beforeBatch));
        if (!read) {
            return all(read.error());
        }
        // ReadForSend fills facts only when asked to hash, and it was asked exactly when this hook
        // is set.
        if (hooks.beforeBatch && !hooks.beforeBatch(*read->facts)) {
            return all(NotSentBecause("held back before sending"));
        }
        content.emplace(read->document);
    }  // the document's own bytes go here: the encoded field is all the batch needs

    Endpoint endpoint = hooks.endpoint ? *hooks.endpoint : GatewayEndpoint(settings);
    endpoint.stop = hooks.stop;
    const ContentField field = ContentField::AlreadyEncoded(content->View());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string& number = numbers[i];
        if (hooks.stop != nullptr && hooks.stop->load()) {
            outcomes.push_back(NotSentBecause("stopped before its turn"));
        } else if (hooks.beforeEach && !hooks.beforeEach(i)) {
            outcomes.push_back(NotSentBecause("held back before sending"));
        } else {
            ProgressFn progress;
            if (hooks.progress) {
                progress = [&hooks, i, &numbers, &number](std::uint64_t sent, std::uint64_t total) {
                    hooks.progress({i, numbers.size(), number, sent, total});
                };
            }
            outcomes.push_back(PostContent(settings, number, field, endpoint, progress));
        }
        report(i, outcomes.back());
    }
}

}  // namespace

std::vector<SendOutcome> SendBatch(const ServiceSettings& settings, const std::string& path,
                                   std::span<const std::string> numbers,
                                   const BatchHooks& hooks) noexcept {
    std::vector<SendOutcome> outcomes;
    bool done = false;
    const SendOutcome failed = OutcomeOnThrow([&] {
        Batch(settings, path, numbers, hooks, outcomes);
        done = true;
        return SendOutcome{};
    });
    if (!done) {
        // Out of memory (or a hook that threw) before or between sends:
        // whoever is left was not sent and is told why.
        try {
            // If afterEach throws for index 1 of five, two outcomes stand and indexes 2 to 4 get
            // copies of failed, without an afterEach call.
            outcomes.resize(numbers.size(), failed);
        } catch (...) {
        }
    }
    return outcomes;
}

UniqueNumbers KeepEachOnce(std::span<const std::string> numbers) {
    UniqueNumbers kept;
    std::set<std::string_view> seen;
    std::set<std::string_view> named;
    for (const std::string& number : numbers) {
        // For A, B, A, A the second A enters named and the third fails both inserts, giving
        // numbers A, B and repeated A. Comparison is byte for byte, so two spellings of one number
        // both stay.
        if (seen.insert(number).second) {
            kept.numbers.push_back(number);
        } else if (named.insert(number).second) {
            kept.repeated.push_back(number);
        }
    }
    return kept;
}

}  // namespace fax
