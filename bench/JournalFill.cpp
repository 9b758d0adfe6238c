// Fills a journal with N sends spread over the last N minutes, in one
// transaction, for the journal benchmark. Usage: journal_fill FILE N

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/Database.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"

// Opens the file through the journal's own class first, then adds rows with one reused insert
// statement over a plain database connection, exiting with 2 for wrong usage and 1 for a failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: journal_fill FILE N\n");
        return 2;
    }
    // Text that is not a number gives 0, so the loop adds no rows and an empty transaction is
    // committed.
    const long long count = std::atoll(argv[2]);
    {
        // The inner scope ends this journal object before the second connection opens the same
        // file.
        auto created = journal::Journal::Open(argv[1]);
        if (!created) {
            std::fprintf(stderr, "journal_fill: %s\n", created.error().detail.c_str());
            return 1;
        }
    }
    journal::Database db;
    if (!db.Open(argv[1], false) || !db.Execute("BEGIN")) {
        std::fprintf(stderr, "journal_fill: cannot open %s\n", argv[1]);
        return 1;
    }
    // ?7 appears twice, so job_id and answer_text hold the same text, whatever the outcome.
    journal::Statement insert(
        db,
        "INSERT INTO sends (started_ms, document_name, document_path, document_size, "
        "content_hash, destination, account_serial, gateway_host, outcome, job_id, "
        "answer_text, duration_ms) VALUES (?1, ?2, ?3, 40000, ?4, ?5, 'BEN-CHM-000-00001', "
        "'127.0.0.77', ?6, ?7, ?7, 900)");
    const std::int64_t now = journal::NowMs();
    const char* outcomes[] = {"accepted", "accepted", "accepted", "refused", "failed", "unknown"};
    for (long long i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        insert.Reset();
        // Oldest first: with N = 3 the rows start 3, 2 and 1 minutes before now.
        insert.Bind(1, now - (count - i) * 60000);
        insert.Bind(2, std::string_view("文档" + n + ".pdf"));
        insert.Bind(3, std::string_view("/home/user/文档/文档" + n + ".pdf"));
        // Padded to 32 characters, distinct for each row: row 42 gets thirty 'a's, then 42.
        insert.Bind(4, std::string_view("xxh3-128:" + std::string(32 - n.size(), 'a') + n));
        // Destinations repeat every 5000 rows: rows 0 and 5000 both get 01010000000.
        insert.Bind(5, std::string_view("010" + std::to_string(10000000 + i % 5000)));
        insert.Bind(6, std::string_view(outcomes[i % 6]));
        insert.Bind(7, std::string_view(std::to_string(200000000000 + i)));
        if (!insert.Run()) {
            std::fprintf(stderr, "journal_fill: insert failed\n");
            return 1;
        }
    }
    return db.Execute("COMMIT") ? 0 : 1;
}
