#pragma once
// One document to several fax numbers: read, hashed and encoded once, then
// one POST per number, one after another, each the very request a send to
// that number alone would make.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fax/HttpExchange.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// Where a batch is: recipient `index` (from 0) of `count`, its number, and
/// the bytes of its request sent so far of `total`.
struct BatchProgress {
    std::size_t index = 0;
    std::size_t count = 0;
    std::string_view number;
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
};

/// What a front end may add to a batch.
struct BatchHooks {
    /// Turns true to stop the current send (while its document is not
    /// wholly sent) and every one after it.
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const BatchProgress&)> progress;
    /// Where to send; GatewayEndpoint(settings) when not given.
    std::optional<Endpoint> endpoint;
    /// Called once the document is read and hashed, before it is encoded
    /// and before a byte goes out. Returning false sends nothing: every
    /// recipient is NotSent, Cancelled.
    std::function<bool(const DocumentFacts&)> beforeBatch = nullptr;
    /// Called before recipient `index`'s first byte goes out. Returning
    /// false skips it: NotSent, Cancelled; the batch goes on.
    std::function<bool(std::size_t index)> beforeEach = nullptr;
    /// Called with each recipient's outcome as soon as it is known, the
    /// ones not sent after a stop included.
    std::function<void(std::size_t index, const SendOutcome&)> afterEach = nullptr;
};

/// The form field of the document's content, encoded once: the request
/// body of each send holds these bytes as they are. Costs about 1.42 times
/// the document's size in memory for the whole batch (the Base64 and its
/// escapes); the document's own bytes are let go once it is made.
class EncodedContent {
  public:
    /// EncodeFormField("1.doc," + Base64Encode(document)), made at once.
    /// Throws std::bad_alloc when the memory cannot be had.
    explicit EncodedContent(const CountedDocument& document);
    std::string_view View() const noexcept;

  private:
    std::string bytes_;
};

/// Sends the document at `path` to each of `numbers` (fax numbers as the
/// gateway takes them, fax::NormalizeFaxNumber's digits) in turn, with the
/// credentials and ServiceNamespace of `settings`; its FaxDestination is
/// not used. One outcome per number, in order. A failure or refusal does
/// not stop the rest; a stop leaves the rest NotSent. A document that
/// cannot be read gives every recipient its DocumentError. Never throws.
std::vector<SendOutcome> SendBatch(const ServiceSettings& settings, const std::string& path,
                                   std::span<const std::string> numbers,
                                   const BatchHooks& hooks = {}) noexcept;

/// Numbers in their first order with each kept once, and the ones that came
/// more than once (each named once, in the order of their first repeat).
struct UniqueNumbers {
    std::vector<std::string> numbers;
    std::vector<std::string> repeated;
};
UniqueNumbers KeepEachOnce(std::span<const std::string> numbers);

}  // namespace fax
