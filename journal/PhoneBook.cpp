/*
 * Keeps contacts and groups in SQLite and answers every lookup, search and edit on them with plain
 * SQL. A contact is recognised by its number, so storing one either inserts a row or merges into
 * the row that already has that number. Each change runs as a callback inside InTransaction, which
 * commits only when the callback succeeds and turns SQL errors into errors that carry the book's
 * path. Reads step their statements directly and convert errors through Fail. Inserts, merges and
 * memberships share Writer, whose prepared statements are reset before each reuse. Search and
 * Count share one filter text and one binder, so they agree on what matches.
 */
#include "journal/PhoneBook.h"

#include <algorithm>
#include <utility>

#include "fax/FaxNumber.h"
#include "fax/Paths.h"

namespace journal {
namespace {

// Group names come back joined by a character nobody types into a name.
constexpr char kGroupJoin = '\x1f';

// The order matters: ReadContact reads these columns by index, 0 to 5. The subquery refers to
// contacts.id, so the list fits only a query that selects from contacts under that name. Names are
// sorted in the inner SELECT before they are joined, and char(31) is the same character as
// kGroupJoin; change both together.
constexpr const char* kContactColumns =
    "id, name, number, organisation, note,"
    " (SELECT group_concat(name, char(31)) FROM (SELECT g.name FROM members m"
    "  JOIN groups g ON g.id = m.group_id WHERE m.contact_id = contacts.id ORDER BY g.name))";

// A search matches the text in the name or the organisation (LIKE: ASCII
// letters in either case), its digits in the number, and limits to one group.
constexpr const char* kContactFilter =
    " FROM contacts WHERE (?1 = '%%' OR name LIKE ?1 ESCAPE '\\'"
    " OR organisation LIKE ?1 ESCAPE '\\' OR (?2 <> '' AND instr(number, ?2)))"
    " AND (?3 = '' OR id IN (SELECT m.contact_id FROM members m JOIN groups g"
    " ON g.id = m.group_id WHERE g.name = ?3))";

// The statement must be standing on a row whose columns are kContactColumns.
Contact ReadContact(const Statement& row) {
    Contact contact;
    contact.id = row.Number(0);
    contact.name = row.Text(1);
    contact.number = row.Text(2);
    contact.organisation = row.Text(3);
    contact.note = row.Text(4);
    const std::string joined = row.Text(5);
    // Splits the joined names. For "a", separator, "b" the size is 3: the first pass ends at 1 and
    // takes "a", the second starts at 2, finds no separator, ends at 3 and takes "b", then from is
    // 4 and the loop stops. The test for an empty string keeps a contact without groups from
    // getting one group with an empty name.
    for (std::size_t from = 0; !joined.empty() && from <= joined.size();) {
        const std::size_t end = std::min(joined.find(kGroupJoin, from), joined.size());
        contact.groups.push_back(joined.substr(from, end - from));
        from = end + 1;
    }
    return contact;
}

// The text as a LIKE pattern that finds it anywhere, its own % and _ kept literal.
std::string Anywhere(std::string_view text) {
    // "50%" becomes "%50\%%", where only the outer two signs are wildcards. Empty text gives
    // exactly "%%", the value kContactFilter tests for to skip the text condition. A typed "%"
    // gives "%\%%" and so is still searched for.
    std::string pattern = "%";
    for (const char c : text) {
        // The backslash is escaped as well, because the filter names it as the ESCAPE character.
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

// Fills parameters 1 to 3 of kContactFilter; Search binds 4 and 5 itself for its limit and offset.
void BindFilter(Statement& statement, const ContactQuery& query) {
    statement.Bind(1, std::string_view(Anywhere(query.text)));
    const auto digits = fax::NormalizeFaxNumber(query.text);
    // Text that does not normalize to a number is bound as empty, and the filter's ?2 <> '' then
    // switches the number condition off. Without that test instr would find the empty string in
    // every number.
    statement.Bind(2, digits ? std::string_view(*digits) : std::string_view());
    statement.Bind(3, std::string_view(query.group));
}

// The statements that store contacts, prepared once for a whole import.
class Writer {
  public:
    // Nothing here opens a transaction. Callers that write do so inside InTransaction, so that a
    // contact and its memberships are stored together or not at all.
    explicit Writer(Database& db)
        : find_(db, "SELECT id, name, organisation, note FROM contacts WHERE number = ?1"),
          insert_(
              db,
              "INSERT INTO contacts (name, number, organisation, note) VALUES (?1, ?2, ?3, ?4)"),
          fill_(db, "UPDATE contacts SET name = ?2, organisation = ?3, note = ?4 WHERE id = ?1"),
          findGroup_(db, "SELECT id FROM groups WHERE name = ?1"),
          insertGroup_(db, "INSERT INTO groups (name) VALUES (?1)"),
          join_(db, "INSERT OR IGNORE INTO members (group_id, contact_id) VALUES (?1, ?2)"),
          db_(db) {}

    // The group's id, or 0 when it does not exist and `create` is false. Ids that SQLite assigns
    // in this table start at 1, so 0 is free to mean absent.
    SqlResult<std::int64_t> GroupId(std::string_view group, bool create) {
        // An earlier call may have left the statement on its row, so it is reset before the new
        // name is bound.
        findGroup_.Reset();
        findGroup_.Bind(1, group);
        const SqlResult<bool> found = findGroup_.Step();
        if (!found) {
            return fax::Unexpected(found.error());
        }
        if (*found) {
            return findGroup_.Number(0);
        }
        if (!create) {
            return std::int64_t{0};
        }
        insertGroup_.Reset();
        insertGroup_.Bind(1, group);
        if (const SqlResult<void> ran = insertGroup_.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        // Has to be read before another insert runs, since that would replace the last id.
        return db_.LastInsertId();
    }

    /// Puts the contact in each group; whether any membership is new.
    SqlResult<bool> Join(std::int64_t contactId, const std::vector<std::string>& groups) {
        bool joined = false;
        for (const std::string& group : groups) {
            // An empty name stands for no group, as it does in kContactFilter, so no group is
            // created for it.
            if (group.empty()) {
                continue;
            }
            const SqlResult<std::int64_t> groupId = GroupId(group, true);
            if (!groupId) {
                return fax::Unexpected(groupId.error());
            }
            join_.Reset();
            join_.Bind(1, *groupId);
            join_.Bind(2, contactId);
            if (const SqlResult<void> ran = join_.Run(); !ran) {
                return fax::Unexpected(ran.error());
            }
            // INSERT OR IGNORE changes 0 rows when the membership exists and 1 when it is new. The
            // count belongs to the latest statement only, so it is read within each pass.
            joined = joined || db_.Changes() > 0;
        }
        return joined;
    }

    // Looks the number up first, then inserts the contact or merges it into the one found.
    // `contact.id` plays no part. The number is compared exactly, so it must already be in its
    // normalized form.
    SqlResult<Stored> Store(const Contact& contact) {
        find_.Reset();
        find_.Bind(1, std::string_view(contact.number));
        const SqlResult<bool> found = find_.Step();
        if (!found) {
            return fax::Unexpected(found.error());
        }
        if (!*found) {
            insert_.Reset();
            insert_.Bind(1, std::string_view(contact.name));
            insert_.Bind(2, std::string_view(contact.number));
            insert_.Bind(3, std::string_view(contact.organisation));
            insert_.Bind(4, std::string_view(contact.note));
            if (const SqlResult<void> ran = insert_.Run(); !ran) {
                return fax::Unexpected(ran.error());
            }
            // The contact's id is taken as an argument before Join starts; the inserts into groups
            // made there would change the last id.
            if (const SqlResult<bool> joined = Join(db_.LastInsertId(), contact.groups); !joined) {
                return fax::Unexpected(joined.error());
            }
            return Stored::Added;
        }
        const std::int64_t id = find_.Number(0);
        // What the book has wins; the newcomer only fills what is empty.
        bool filled = false;
        // Returns the value to keep and notes in `filled` whether it came from the newcomer. With
        // "Office" and an empty note in the book, an offered "Front desk" and "nights" give
        // "Office" and "nights", and filled becomes true. If both are empty, nothing counts as
        // filled.
        const auto keep = [&filled](std::string kept, const std::string& offered) {
            if (kept.empty() && !offered.empty()) {
                filled = true;
                return offered;
            }
            return kept;
        };
        const std::string name = keep(find_.Text(1), contact.name);
        const std::string organisation = keep(find_.Text(2), contact.organisation);
        const std::string note = keep(find_.Text(3), contact.note);
        // The three texts and the id have been read by now, because the row is gone after a reset.
        // It also ends the read on contacts before the same table is updated.
        find_.Reset();
        // A contact that gains nothing is not written at all.
        if (filled) {
            fill_.Reset();
            fill_.Bind(1, id);
            fill_.Bind(2, std::string_view(name));
            fill_.Bind(3, std::string_view(organisation));
            fill_.Bind(4, std::string_view(note));
            if (const SqlResult<void> ran = fill_.Run(); !ran) {
                return fax::Unexpected(ran.error());
            }
        }
        const SqlResult<bool> joined = Join(id, contact.groups);
        if (!joined) {
            return fax::Unexpected(joined.error());
        }
        // Reads as (filled || *joined) ? Merged : Unchanged, so a new membership alone makes it a
        // merge.
        return filled || *joined ? Stored::Merged : Stored::Unchanged;
    }

  private:
    Statement find_;
    Statement insert_;
    Statement fill_;
    Statement findGroup_;
    Statement insertGroup_;
    Statement join_;
    // Borrowed, so a Writer must not outlive its database. The callers here keep one only for the
    // length of a callback or a single expression.
    Database& db_;
};

// Runs `work` in one write transaction; its result stands only if it commits.
template <class T, class Work>
Result<T> InTransaction(Database& db, const std::string& path, Work&& work) {
    // Begins before `work` runs, so the checks made in it and the writes that follow see one state
    // of the book. Only an error from `work` skips the commit: results such as false, NotFound or
    // NumberTaken count as success and are committed.
    Transaction transaction(db);
    if (const SqlResult<void> begun = transaction.Begin(); !begun) {
        return fax::Unexpected(StoreError(path, begun.error()));
    }
    SqlResult<T> done = work();
    if (!done) {
        return fax::Unexpected(StoreError(path, done.error()));
    }
    if (const SqlResult<void> committed = transaction.Commit(); !committed) {
        return fax::Unexpected(StoreError(path, committed.error()));
    }
    return std::move(*done);
}

}  // namespace

// Version 0 is a file without tables. Raising kPhoneBookSchemaVersion needs a case here for each
// new step, since other versions end in an error. The UNIQUE number is what limits Find to one
// row, and the primary key of members is what lets INSERT OR IGNORE skip a repeated membership.
// The references have no cascade, so the memberships must be deleted by the code that removes a
// contact or group.
SqlResult<void> PhoneBookMigrateStep(Database& db, int from) {
    switch (from) {
        case 0:
            return db.Execute(
                "CREATE TABLE contacts ("
                " id INTEGER PRIMARY KEY,"
                " name TEXT NOT NULL DEFAULT '',"
                " number TEXT NOT NULL UNIQUE,"
                " organisation TEXT NOT NULL DEFAULT '',"
                " note TEXT NOT NULL DEFAULT '');"
                "CREATE INDEX contacts_by_name ON contacts (name, number);"
                "CREATE TABLE groups ("
                " id INTEGER PRIMARY KEY,"
                " name TEXT NOT NULL UNIQUE);"
                "CREATE TABLE members ("
                " group_id INTEGER NOT NULL REFERENCES groups (id),"
                " contact_id INTEGER NOT NULL REFERENCES contacts (id),"
                " PRIMARY KEY (group_id, contact_id)) WITHOUT ROWID;"
                "CREATE INDEX members_by_contact ON members (contact_id);");
        default:
            return fax::Unexpected(SqlError{SQLITE_ERROR, "no migration from this version"});
    }
}

Result<PhoneBook> PhoneBook::Open(const std::filesystem::path& path, const OpenOptions& options) {
    PhoneBook book;
    book.path_ = fax::Utf8Of(path);
    if (const Result<void> opened = OpenStore(
            book.db_, path, Schema{kPhoneBookSchemaVersion, PhoneBookMigrateStep}, options);
        !opened) {
        return fax::Unexpected(opened.error());
    }
    return book;
}

// For the reads, which do not pass through InTransaction and its own conversion.
Error PhoneBook::Fail(const SqlError& error) const {
    return StoreError(path_, error);
}

// The temporary Writer and its statements are gone when the callback returns, before the commit.
Result<Stored> PhoneBook::Add(const Contact& contact) {
    return InTransaction<Stored>(db_, path_, [&] { return Writer(db_).Store(contact); });
}

// One Writer serves the whole list, and each contact sees those stored before it. Three new
// contacts of which two are identical therefore count as 2 added and 1 unchanged. The first
// failure ends the loop, and no counts are returned.
Result<ImportCounts> PhoneBook::AddAll(const std::vector<Contact>& contacts) {
    return InTransaction<ImportCounts>(db_, path_, [&]() -> SqlResult<ImportCounts> {
        Writer writer(db_);
        ImportCounts counts;
        for (const Contact& contact : contacts) {
            const SqlResult<Stored> stored = writer.Store(contact);
            if (!stored) {
                return fax::Unexpected(stored.error());
            }
            // The conditional picks one of the three counters itself, not a copy, and the
            // increment applies to it.
            ++(*stored == Stored::Added    ? counts.added
               : *stored == Stored::Merged ? counts.merged
                                           : counts.unchanged);
        }
        return counts;
    });
}

// Unlike Store, this overwrites: empty fields in `contact` clear what the book had, and groups not
// listed are left.
Result<Edited> PhoneBook::Update(const Contact& contact) {
    return InTransaction<Edited>(db_, path_, [&]() -> SqlResult<Edited> {
        Statement owner(db_, "SELECT id FROM contacts WHERE number = ?1");
        owner.Bind(1, std::string_view(contact.number));
        const SqlResult<bool> taken = owner.Step();
        if (!taken) {
            return fax::Unexpected(taken.error());
        }
        // Finding the contact's own row is fine, as when only the name changes. Checking first
        // gives NumberTaken in place of a failed UNIQUE constraint. It also comes before the id is
        // looked for, so an unknown id with a number in use reports NumberTaken, not NotFound.
        if (*taken && owner.Number(0) != contact.id) {
            return Edited::NumberTaken;
        }
        Statement update(db_,
                         "UPDATE contacts SET name = ?2, number = ?3, organisation = ?4, "
                         "note = ?5 WHERE id = ?1");
        update.Bind(1, contact.id);
        update.Bind(2, std::string_view(contact.name));
        update.Bind(3, std::string_view(contact.number));
        update.Bind(4, std::string_view(contact.organisation));
        update.Bind(5, std::string_view(contact.note));
        if (const SqlResult<void> ran = update.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        // SQLite counts rows that matched even if their values stay the same, so 0 means that no
        // contact has this id.
        if (db_.Changes() == 0) {
            return Edited::NotFound;
        }
        // Clearing all memberships and joining again makes the stored groups equal to the given
        // list. A group that loses its last member this way stays in the book.
        Statement leave(db_, "DELETE FROM members WHERE contact_id = ?1");
        leave.Bind(1, contact.id);
        if (const SqlResult<void> ran = leave.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        if (const SqlResult<bool> joined = Writer(db_).Join(contact.id, contact.groups); !joined) {
            return fax::Unexpected(joined.error());
        }
        return Edited::Done;
    });
}

Result<bool> PhoneBook::Remove(std::string_view number) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        // Memberships go first: the subquery finds the contact by its number, which it could no
        // longer do once the contact was deleted.
        Statement leave(db_,
                        "DELETE FROM members WHERE contact_id = "
                        "(SELECT id FROM contacts WHERE number = ?1)");
        leave.Bind(1, number);
        if (const SqlResult<void> ran = leave.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        Statement remove(db_, "DELETE FROM contacts WHERE number = ?1");
        remove.Bind(1, number);
        if (const SqlResult<void> ran = remove.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        // Counts the delete from contacts, the latest statement, so a contact without groups still
        // gives true.
        return db_.Changes() > 0;
    });
}

Result<std::optional<Contact>> PhoneBook::Find(std::string_view number) {
    const std::string sql =
        std::string("SELECT ") + kContactColumns + " FROM contacts WHERE number = ?1";
    Statement query(db_, sql.c_str());
    query.Bind(1, number);
    const SqlResult<bool> row = query.Step();
    if (!row) {
        return fax::Unexpected(Fail(row.error()));
    }
    if (!*row) {
        return std::optional<Contact>();
    }
    return std::optional<Contact>(ReadContact(query));
}

// Each row already carries its groups through the subquery in kContactColumns, so no second query
// per contact is needed.
Result<std::vector<Contact>> PhoneBook::Search(const ContactQuery& query) {
    const std::string sql = std::string("SELECT ") + kContactColumns + kContactFilter +
                            " ORDER BY name, number LIMIT ?4 OFFSET ?5";
    Statement statement(db_, sql.c_str());
    BindFilter(statement, query);
    // SQLite takes a negative LIMIT as no limit. The clause has to be there even then, because
    // OFFSET cannot stand without it.
    statement.Bind(4, query.limit.value_or(-1));
    statement.Bind(5, query.offset);
    std::vector<Contact> contacts;
    while (true) {
        const SqlResult<bool> row = statement.Step();
        if (!row) {
            return fax::Unexpected(Fail(row.error()));
        }
        if (!*row) {
            return contacts;
        }
        contacts.push_back(ReadContact(statement));
    }
}

Result<std::int64_t> PhoneBook::Count(const ContactQuery& query) {
    const std::string sql = std::string("SELECT count(*)") + kContactFilter;
    Statement statement(db_, sql.c_str());
    BindFilter(statement, query);
    const SqlResult<bool> row = statement.Step();
    if (!row) {
        return fax::Unexpected(Fail(row.error()));
    }
    // count(*) without GROUP BY yields one row even when nothing matches, so only an error needs
    // checking before this read.
    return statement.Number(0);
}

// Looks up each number separately with one prepared statement, comparing it exactly as stored.
// With "0101" in the book and "999" not, the list "0101", "0101", "999" gives 2.
Result<std::int64_t> PhoneBook::CountKnown(const std::vector<std::string>& numbers) {
    Statement find(db_, "SELECT 1 FROM contacts WHERE number = ?1");
    std::int64_t known = 0;
    for (const std::string& number : numbers) {
        find.Reset();
        find.Bind(1, std::string_view(number));
        const SqlResult<bool> row = find.Step();
        if (!row) {
            return fax::Unexpected(Fail(row.error()));
        }
        known += *row ? 1 : 0;
    }
    return known;
}

Result<std::vector<GroupInfo>> PhoneBook::Groups() {
    // The LEFT JOIN keeps groups without members. Counting m.contact_id gives 0 for them, because
    // the joined row is NULL there; count(*) would give 1.
    Statement query(db_,
                    "SELECT g.name, count(m.contact_id) FROM groups g"
                    " LEFT JOIN members m ON m.group_id = g.id GROUP BY g.id ORDER BY g.name");
    std::vector<GroupInfo> groups;
    while (true) {
        const SqlResult<bool> row = query.Step();
        if (!row) {
            return fax::Unexpected(Fail(row.error()));
        }
        if (!*row) {
            return groups;
        }
        groups.push_back(GroupInfo{query.Text(0), query.Number(1)});
    }
}

Result<bool> PhoneBook::HasGroup(std::string_view group) {
    // With `create` false GroupId only reads, so this needs no transaction.
    const SqlResult<std::int64_t> id = Writer(db_).GroupId(group, false);
    if (!id) {
        return fax::Unexpected(Fail(id.error()));
    }
    return *id != 0;
}

Result<bool> PhoneBook::CreateGroup(std::string_view group) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        Statement insert(db_, "INSERT OR IGNORE INTO groups (name) VALUES (?1)");
        insert.Bind(1, group);
        if (const SqlResult<void> ran = insert.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        // An existing name makes the insert a no-op with 0 changes, which is how false comes
        // about.
        return db_.Changes() > 0;
    });
}

Result<bool> PhoneBook::RenameGroup(std::string_view from, std::string_view to) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        // The new name is tested inside the UPDATE itself. Renaming a group to its present name
        // also gives false, because the group is then the one that has the name. Memberships hold
        // the group's id and need no change.
        Statement rename(db_,
                         "UPDATE OR IGNORE groups SET name = ?2 WHERE name = ?1"
                         " AND NOT EXISTS (SELECT 1 FROM groups WHERE name = ?2)");
        rename.Bind(1, from);
        rename.Bind(2, to);
        if (const SqlResult<void> ran = rename.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        return db_.Changes() > 0;
    });
}

Result<bool> PhoneBook::RemoveGroup(std::string_view group) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        // The same order as in Remove: the memberships are found through the group's row, so that
        // row is deleted last.
        Statement leave(db_,
                        "DELETE FROM members WHERE group_id = "
                        "(SELECT id FROM groups WHERE name = ?1)");
        leave.Bind(1, group);
        if (const SqlResult<void> ran = leave.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        Statement remove(db_, "DELETE FROM groups WHERE name = ?1");
        remove.Bind(1, group);
        if (const SqlResult<void> ran = remove.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        return db_.Changes() > 0;
    });
}

Result<bool> PhoneBook::AddToGroup(std::string_view group, std::string_view number) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        // The contact is looked up before Join runs, so an unknown number does not leave a newly
        // created group behind.
        Statement find(db_, "SELECT id FROM contacts WHERE number = ?1");
        find.Bind(1, number);
        const SqlResult<bool> found = find.Step();
        if (!found) {
            return fax::Unexpected(found.error());
        }
        if (!*found) {
            return false;
        }
        const SqlResult<bool> joined =
            Writer(db_).Join(find.Number(0), std::vector<std::string>{std::string(group)});
        if (!joined) {
            return fax::Unexpected(joined.error());
        }
        // Also true when the contact was in the group already; Join's result is used only to
        // detect a failure.
        return true;
    });
}

Result<bool> PhoneBook::RemoveFromGroup(std::string_view group, std::string_view number) {
    return InTransaction<bool>(db_, path_, [&]() -> SqlResult<bool> {
        // An unknown group or number makes its subquery NULL. A comparison with NULL matches no
        // row, so the result is false without a separate check.
        Statement leave(db_,
                        "DELETE FROM members WHERE"
                        " group_id = (SELECT id FROM groups WHERE name = ?1) AND"
                        " contact_id = (SELECT id FROM contacts WHERE number = ?2)");
        leave.Bind(1, group);
        leave.Bind(2, number);
        if (const SqlResult<void> ran = leave.Run(); !ran) {
            return fax::Unexpected(ran.error());
        }
        return db_.Changes() > 0;
    });
}

Result<std::vector<Contact>> PhoneBook::MembersOf(std::string_view group) {
    // Must come before Search: the filter takes an empty group as no restriction and would return
    // the whole book.
    if (group.empty()) {
        return std::vector<Contact>();
    }
    // The text stays empty and the limit unset, so the group is the only condition and all its
    // members are returned.
    ContactQuery query;
    query.group = std::string(group);
    return Search(query);
}

}  // namespace journal
