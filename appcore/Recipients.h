#pragma once
// The recipients dialog without a toolkit: the numbers typed, each through
// the one number rule, the count, and the account's balance read before a
// batch goes out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fax/Expected.h"
#include "fax/FaxNumber.h"
#include "fax/HttpExchange.h"
#include "fax/ServiceSettings.h"
#include "journal/PhoneBook.h"

namespace app {

/// "共 N 个号码".
std::string RecipientCountUtf8(std::size_t count);

/// The fax numbers of a group's members, in the book's order.
journal::Result<std::vector<std::string>> GroupNumbers(journal::PhoneBook& book,
                                                       std::string_view group);

/// The account's balance as the gateway words it, or why it could not be
/// read (a clause in the window's language, CallProblemUtf8).
using BalanceRead = fax::Expected<std::string, std::string>;

/// Calls the gateway's `balance` operation (the form binding) with the
/// account of `settings`, at `endpoint` when given, else GatewayEndpoint.
BalanceRead ReadBalance(const fax::ServiceSettings& settings,
                        const std::optional<fax::Endpoint>& endpoint = std::nullopt);

class RecipientsModel {
  public:
    /// Takes the typed text: numbers separated by line breaks, commas or
    /// semicolons (ASCII or full-width) or the enumeration comma "、".
    void SetTyped(std::string_view text);
    /// Adds numbers picked elsewhere (the phone book), already digits.
    void AddPicked(const std::vector<std::string>& numbers);

    /// The numbers to send to, in order, each once.
    std::vector<std::string> Numbers() const;
    /// A line per bad typed item (BadFaxNumberUtf8 with its place); empty when all are good.
    const std::vector<std::string>& Problems() const noexcept { return problems_; }
    /// "共 N 个号码", or what to do when there is none yet.
    std::string CountText() const;
    /// Whether the batch may start: at least one number and no bad one.
    bool Ready() const;

    /// The balance read (ReadBalance's result).
    void SetBalance(BalanceRead balance);
    /// "账户余额：AMOUNT", what went wrong reading it, or "正在读取…".
    std::string BalanceText() const;
    /// When the balance could not be read: the question whether to send
    /// anyway (the default answer is not to); else nothing.
    std::optional<std::string> SendAnywayQuestion() const;

  private:
    std::vector<std::string> typed_;
    std::vector<std::string> picked_;
    std::vector<std::string> problems_;
    std::optional<BalanceRead> balance_;
};

}  // namespace app
