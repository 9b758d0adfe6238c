#pragma once
// The demo account's state for one run of the gateway: its balance, which
// each stored fax lowers, and the faxes stored, which its reports list.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

/// Money in hundredths (cents), so that sums stay exact.
using Cents = std::int64_t;

/// What one stored fax costs: 0.10.
inline constexpr Cents kFaxPrice = 10;

/// The balance the demo account starts with unless told otherwise: 100.00.
inline constexpr Cents kDefaultStartingBalance = 10000;

/// Reads an amount written as digits with at most two after a ".", such as
/// "100", "12.5" or "0.10"; at most 12 digits before the point. Nothing
/// else (no sign, no spaces, no exponent). nullopt when it is not one.
std::optional<Cents> ParseAmount(std::string_view text);

/// The amount with two decimals: "100.00", "-0.10".
std::string FormatAmount(Cents amount);

/// "YYYY-MM-DD HH:MM:SS" in UTC, as the gateway writes report dates.
std::string ReportTime(std::chrono::system_clock::time_point time);

/// A fax the gateway stored, as its reports list it.
struct StoredFax {
    std::int64_t reportId = 0;  ///< 1 for the first fax of the run, then 2, 3...
    std::string faxId;          ///< the id the sender was answered with
    std::string destination;
    std::string time;  ///< ReportTime of when it was stored
    std::chrono::system_clock::time_point stored;
    bool busy = false;  ///< sent to a number the demo treats as busy: not delivered
};

/// How the demo's faxes arrive: each one's report item shows `delay` after
/// it was stored (the program's default is a few seconds); a fax to a
/// `busy` number fails.
struct DeliveryModel {
    std::chrono::milliseconds delay{0};
    std::set<std::string> busy;
};

/// The account's balance and stored faxes; safe to use from several threads.
class AccountBook {
  public:
    /// Starts at `startingBalance`; the account was opened at `opened`.
    explicit AccountBook(
        Cents startingBalance,
        std::chrono::system_clock::time_point opened = std::chrono::system_clock::now(),
        DeliveryModel delivery = {});

    /// Records a stored fax and lowers the balance by kFaxPrice. The balance
    /// may go below zero: the demo never refuses a fax for want of credit.
    void Charge(std::string faxId, std::string destination,
                std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

    Cents Balance() const;

    /// The faxes whose report id is above `afterReportId` and whose report
    /// item is due by `now` (the delivery model's delay), oldest first.
    std::vector<StoredFax> FaxesAfter(
        std::int64_t afterReportId,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    /// When the account was opened, as ReportTime writes it.
    const std::string& Opened() const { return opened_; }

  private:
    const std::string opened_;
    const DeliveryModel delivery_;
    mutable std::mutex mutex_;  // guards the fields below
    Cents balance_;
    std::vector<StoredFax> faxes_;
};

}  // namespace gateway
