#pragma once
// A journal in a temporary folder, rows to put into it, and a file's bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "SharedValues.h"
#include "journal/Journal.h"

namespace journaltest {

inline std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline journal::SendIntent Intent(std::string hash, std::string number, std::int64_t startedMs) {
    journal::SendIntent intent;
    intent.startedMs = startedMs;
    intent.documentName = "合同.pdf";
    intent.documentPath = "/home/user/文档/合同.pdf";
    intent.documentSize = 1234;
    intent.contentHash = std::move(hash);
    intent.destination = std::move(number);
    intent.accountSerial = "ABC-DEF-123-12345";
    intent.gatewayHost = "127.0.0.1";
    return intent;
}

/// A read document as the duplicate guard is given it; `bytes` must
/// outlive the facts.
inline fax::DocumentFacts Facts(std::string hash, std::string_view bytes = {}) {
    return fax::DocumentFacts{bytes.size(), std::move(hash), bytes};
}

inline journal::Journal OpenOrFail(const std::filesystem::path& path,
                                   const journal::OpenOptions& options = {}) {
    journal::Result<journal::Journal> opened = journal::Journal::Open(path, options);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << path << ": " << opened.error().detail;
        std::abort();
    }
    return std::move(*opened);
}

/// One accepted send as faxsend records it, through a connection of its own.
inline void RecordOneSend(const std::filesystem::path& path, int i,
                          const journal::OpenOptions& options = {}) {
    journal::Journal store = OpenOrFail(path, options);
    const std::string hash = "h" + std::to_string(i);
    const auto id = store.RecordIntent(Intent(hash, "0105551234", testsupport::kNow));
    ASSERT_TRUE(id) << id.error().detail;
    ASSERT_TRUE(store.RecordEnd(*id, {journal::Outcome::Accepted, hash, std::nullopt, "", "", 1}));
}

}  // namespace journaltest
