#pragma once
// The phone book: contacts (a name, a fax number as the digits the gateway
// takes, an organisation, a note) and the groups they belong to, in their
// own owner-only SQLite file beside the journal and opened under the same
// rules (journal/Store.h). Numbers come in already normalized by
// fax::NormalizeFaxNumber; a number is in the book at most once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/Database.h"
#include "journal/Store.h"

namespace journal {

/// The schema this build writes; older files are migrated on open.
inline constexpr int kPhoneBookSchemaVersion = 1;

struct Contact {
    std::int64_t id = 0;  ///< the book's own; 0 for one not yet stored
    std::string name;
    std::string number;  ///< digits only
    std::string organisation;
    std::string note;
    std::vector<std::string> groups;  ///< sorted by name when read from the book
};

struct GroupInfo {
    std::string name;
    std::int64_t members = 0;
};

/// Which contacts to read, in the order of name then number.
struct ContactQuery {
    /// Found in the name, the number or the organisation; digits typed with
    /// separators ("010-6552") find the number too.
    std::string text;
    std::string group;  ///< only members of this group when not empty
    std::int64_t offset = 0;
    std::optional<std::int64_t> limit;
};

/// What storing a contact did.
enum class Stored {
    Added,      ///< a new number
    Merged,     ///< the number was there: its empty fields or groups were filled in
    Unchanged,  ///< the number was there with all of it already
};

/// What editing a contact did.
enum class Edited {
    Done,
    NotFound,     ///< no contact with that id
    NumberTaken,  ///< another contact has the new number
};

/// What an import did, per contact.
struct ImportCounts {
    std::int64_t added = 0;
    std::int64_t merged = 0;
    std::int64_t unchanged = 0;
};

class PhoneBook {
  public:
    /// Opens the book at `path` under the journal's rules (creating it
    /// owner-only with its folder, migrating an older schema, refusing a
    /// foreign, open-to-others, damaged, locked or read-only file without
    /// changing it).
    static Result<PhoneBook> Open(const std::filesystem::path& path,
                                  const OpenOptions& options = {});

    /// Stores `contact` (its id is ignored). When its number is in the book
    /// already, fills that contact's empty fields from it and adds its
    /// groups (creating them); never a second contact with one number.
    Result<Stored> Add(const Contact& contact);
    /// Stores every contact as Add does, all in one transaction: all or none.
    Result<ImportCounts> AddAll(const std::vector<Contact>& contacts);
    /// Replaces the fields and groups of the contact with `contact.id`.
    Result<Edited> Update(const Contact& contact);
    /// Removes the contact with this number (from its groups too); false
    /// when there was none.
    Result<bool> Remove(std::string_view number);

    /// The contact with this number, or nothing.
    Result<std::optional<Contact>> Find(std::string_view number);
    /// The contacts matching the query, with their groups.
    Result<std::vector<Contact>> Search(const ContactQuery& query);
    /// How many contacts match the query (offset and limit aside).
    Result<std::int64_t> Count(const ContactQuery& query);

    /// How many of `numbers` are in the book (each counted as often as given).
    Result<std::int64_t> CountKnown(const std::vector<std::string>& numbers);

    /// Every group by name, with its number of members.
    Result<std::vector<GroupInfo>> Groups();
    /// Whether a group of this name exists.
    Result<bool> HasGroup(std::string_view group);
    /// Creates an empty group; false when it existed.
    Result<bool> CreateGroup(std::string_view group);
    /// Renames a group; false when there is none of that name or the new
    /// name is taken.
    Result<bool> RenameGroup(std::string_view from, std::string_view to);
    /// Removes the group; its members stay in the book. False when none.
    Result<bool> RemoveGroup(std::string_view group);
    /// Puts the contact with `number` in `group` (created when missing);
    /// false when no contact has that number.
    Result<bool> AddToGroup(std::string_view group, std::string_view number);
    /// Takes the contact with `number` out of `group`; false when it was not in it.
    Result<bool> RemoveFromGroup(std::string_view group, std::string_view number);
    /// The members of `group` by name then number; empty for a group that
    /// does not exist (HasGroup tells the two apart).
    Result<std::vector<Contact>> MembersOf(std::string_view group);

    const std::string& Path() const noexcept { return path_; }

  private:
    PhoneBook() = default;
    Error Fail(const SqlError& error) const;

    Database db_;
    std::string path_;
};

/// Migrations of the phone book: the step from `from` to `from + 1`.
SqlResult<void> PhoneBookMigrateStep(Database& db, int from);

}  // namespace journal
