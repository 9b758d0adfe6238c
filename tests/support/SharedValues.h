#pragma once
// Values that several test files use alike, kept here once.

#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

/// The service namespace the gateway answers in unless set otherwise.
inline constexpr const char* kTempuriNs = "http://tempuri.org/";

/// A namespace of no real gateway, for registering and finding the contract's parts.
inline constexpr const char* kExampleNs = "http://gateway.example.test/";

/// Md5Hex("ABC-DEF-123-12345" "secret"): the password digest of the tests' account.
inline const std::string kAccountDigest = "B3F15443174F8CDAD16DE8941057F8AB";

/// A fixed "now" for journal times, in milliseconds since the epoch (2027).
inline constexpr std::int64_t kNow = 1'800'000'000'000;

/// Slack on top of a documented time bound for a loaded (or sanitized) machine.
inline constexpr std::chrono::milliseconds kTimeSlack{3000};

}  // namespace testsupport
