#pragma once
// The window's own texts, in its user's language (Chinese), made from the
// structured outcomes of the core: plain UTF-8 in, UTF-8 out, no toolkit,
// so any window drawn on any platform words things the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fax/FaxNumber.h"
#include "fax/HttpPost.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace app {

/// One plain sentence for a send that ended without an answer: what
/// happened and what to try.
std::string FailureSentenceUtf8(fax::SendError kind);

/// The error box's text for such a send: the sentence, an empty line, then
/// "原因：" and the technical reason as the core worded it.
std::string SendFailureUtf8(fax::SendError kind, const std::string& reason);

/// The core's reason followed by ': "EXCERPT"' when the gateway said
/// something (the excerpt already masks the password and digest).
std::string FailureReasonUtf8(const fax::SendFailure& failure, const std::string& excerpt);

/// A send that ended without an answer, for a box that lists several:
/// FailureSentenceUtf8, then the HTTP status when one came and the
/// gateway's words (the masked excerpt) when it said something. Our own
/// words only: the core's technical reason stays out.
std::string FailureInBriefUtf8(const fax::SendFailure& failure, const std::string& excerpt);

/// A send stopped before the whole document was sent.
std::string NotSentUtf8();

/// The system's own words about a fault (a library's or the system's
/// message, often English), set apart after our sentence: "（系统的说明：…）",
/// or nothing when there are none.
std::string SystemWordsUtf8(const std::string& detail);

/// A job id for a sentence: as it is, or, when a gateway accepted with a
/// long answer, its first characters and "…" (the journal keeps it whole).
std::string JobIdInBriefUtf8(const std::string& id);

/// The first part of RefusalUtf8: the sentences without the answer. With
/// `numberTyped` the number came from a list, not from the settings, and a
/// refused number is to be checked there.
std::string RefusalSentenceUtf8(long long code, bool numberTyped = false);

/// The error box's text for a refusal: one sentence saying the gateway
/// refused the fax and what `code` may mean (the demo gateway's documented
/// codes) or where to look it up, an empty line, then "网关的应答：" and the
/// answer exactly as it came.
std::string RefusalUtf8(long long code, const std::string& answer);

/// The error box's text for a document that could not be read. The texts
/// the program keeps as they are ("Cannot open file ...", "Stream read
/// error") come through unchanged; the others are worded here, the path as
/// typed in the path box.
std::string DocumentProblemUtf8(const fax::SendOutcome& outcome, const std::string& path);

/// A document that could not be read, in our own words for every problem
/// (the one-send box keeps the program's texts for opening and reading, as
/// DocumentProblemUtf8 says): names `path` as typed, says nothing was sent
/// and what to do.
std::string DocumentUnreadUtf8(const fax::SendOutcome& outcome, const std::string& path);

/// Why `typed` is not a fax number, and what to do: its first bad
/// character and that character's place, no digit, or too many digits. The
/// number is called "第 ITEM 个号码" when `item` (1-based) is given, for a
/// list the user typed, else "传真号码".
std::string BadFaxNumberUtf8(std::string_view typed, const fax::BadFaxNumber& problem,
                             std::size_t item = 0);

/// The settings dialog's name for a key ("账号序列号"); the key itself for
/// one the dialog does not show.
std::string FieldNameUtf8(std::string_view key);

/// A settings problem as the dialog shows it: about the field, not the key
/// or the file's form, and what to do. Problems of a kind the loader does
/// not name (Other) are worded by their key.
std::string SettingsProblemUtf8(const fax::SettingsProblem& problem);

/// The name of the system's password vault as the window says it after a
/// Chinese word: 桌面密钥环 (the Secret Service) or " Windows 凭据管理器" (the
/// Credential Manager; a space before the Latin word).
std::string VaultNameUtf8();

/// Why the password could not be had from, or kept in, the desktop keyring,
/// from the keyring's answer, and what to do. Empty for Ok.
std::string KeyringProblemUtf8(const keyring::Answer& answer);

}  // namespace app
