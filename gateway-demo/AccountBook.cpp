/*
 * Keeps the demo account's money and its list of stored faxes, and converts amounts and times to
 * and from text. Charge lowers the balance and appends a fax under one lock; Balance and
 * FaxesAfter take the same lock to read. A fax shows up in FaxesAfter only once the delivery delay
 * has passed.
 */
#include "gateway-demo/AccountBook.h"

#include <ctime>

namespace gateway {

std::optional<Cents> ParseAmount(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Twelve digits plus two decimals make at most 14, well inside 64 bits. "5.", ".5" and "1.2.3"
    // are refused, the last because its fraction "2.3" holds a point.
    if (whole.empty() || whole.size() > 12 || !digits(whole) || !digits(fraction) ||
        fraction.size() > 2 || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    Cents amount = 0;
    for (const char digit : whole) {
        amount = amount * 10 + (digit - '0');
    }
    // Missing decimals count as zeros: "12.5" goes 12, 125, 1250.
    for (std::size_t i = 0; i < 2; ++i) {
        amount = amount * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    return amount;
}

std::string FormatAmount(Cents amount) {
    // The sign is kept apart because -10 / 100 is 0 and would lose it; -10 becomes "-0.10".
    const bool negative = amount < 0;
    // Magnitudes come from ParseAmount minus fax prices: far from the limits.
    const Cents magnitude = negative ? -amount : amount;
    const Cents hundredths = magnitude % 100;
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
           (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
}

std::string ReportTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

AccountBook::AccountBook(Cents startingBalance, std::chrono::system_clock::time_point opened,
                         DeliveryModel delivery)
    : opened_(ReportTime(opened)), delivery_(std::move(delivery)), balance_(startingBalance) {}

void AccountBook::Charge(std::string faxId, std::string destination,
                         std::chrono::system_clock::time_point when) {
    std::string time = ReportTime(when);
    const std::lock_guard lock(mutex_);
    balance_ -= kFaxPrice;
    // Looked up before destination is moved into the list.
    const bool busy = delivery_.busy.contains(destination);
    // The id is the list's size plus one, taken under the lock, so ids stay consecutive and
    // unique.
    faxes_.push_back({static_cast<std::int64_t>(faxes_.size()) + 1, std::move(faxId),
                      std::move(destination), std::move(time), when, busy});
}

Cents AccountBook::Balance() const {
    const std::lock_guard lock(mutex_);
    return balance_;
}

std::vector<StoredFax> AccountBook::FaxesAfter(std::int64_t afterReportId,
                                               std::chrono::system_clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    std::vector<StoredFax> after;
    for (const StoredFax& fax : faxes_) {
        // Items come due in the order the faxes were stored: stop at the first not yet due.
        if (fax.stored + delivery_.delay > now) {
            break;
        }
        if (fax.reportId > afterReportId) {
            after.push_back(fax);
        }
    }
    // Copies are returned, so the caller can use them after the lock is released.
    return after;
}

}  // namespace gateway
