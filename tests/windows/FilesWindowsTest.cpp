// The Windows backends against the real system: UTF-16 paths, the DACL
// rule for the settings file, "changed while read", the atomic write and the
// default settings path.

// windows.h first: aclapi.h builds on its types.
#include <windows.h>

#include <aclapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DocumentProblem.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/SendCommand.h"
#include "fax/ServiceSettings.h"

namespace {

// 传真 文件 (fax, file): a folder and file named outside any ANSI code page's reach here.
const std::string kFolder = "\xE4\xBC\xA0\xE7\x9C\x9F";
// The names are spelled as UTF-8 byte escapes, so the strings hold the same bytes whatever
// character set the compiler assumes for the source. PathFromUtf8 turns them into UTF-16 before
// they reach the file system.
const std::string kFile = "\xE6\x96\x87\xE4\xBB\xB6.doc";

// Gives each test a fresh folder of its own. Put builds its paths under folder_, whose name is not
// ASCII, so a backend that fell back to narrow Windows calls would fail in tests that are not
// about names at all.
class WindowsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps test processes running at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() /
                ("faxclient-" + std::to_string(std::random_device{}()));
        folder_ = root_ / fax::PathFromUtf8(kFolder);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing, so a file
        // that cannot be deleted leaves a stray folder but does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Writes through ReplaceFileAtomically, itself under test here, and returns the full path in
    // UTF-8. The check is EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failed write the path still comes back.
    std::string Put(const std::string& name, const std::string& bytes, bool ownerOnly = true) {
        const std::string path = fax::Utf8Of(folder_ / fax::PathFromUtf8(name));
        EXPECT_TRUE(fax::ReplaceFileAtomically(path, bytes, ownerOnly));
        return path;
    }

    std::filesystem::path root_;
    std::filesystem::path folder_;
};

// Gives Everyone read access, the way a user sharing the file would.
void GrantEveryoneRead(const std::string& path) {
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_READ;
    // GRANT_ACCESS adds to the rights already in the list, so the owner's own access stays.
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // The trustee structure takes a pointer to non-const characters, so the name is a local array.
    // It must live until SetEntriesInAclW has read it.
    wchar_t everyone[] = L"EVERYONE";
    access.Trustee.ptstrName = everyone;
    std::wstring wide = fax::PathFromUtf8(path).wstring();
    // The old list points into the descriptor's memory. Only the descriptor is freed, and not
    // before the two lists have been merged.
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &old, nullptr, &descriptor),
              ERROR_SUCCESS);
    PACL grown = nullptr;
    // Builds a new list from the old entries plus this one and leaves the old list as it was. The
    // new list is a separate allocation with its own LocalFree.
    ASSERT_EQ(::SetEntriesInAclW(1, &access, old, &grown), ERROR_SUCCESS);
    EXPECT_EQ(::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, grown, nullptr),
              ERROR_SUCCESS);
    ::LocalFree(grown);
    ::LocalFree(descriptor);
}

// Random bytes include zeros, line ends and other control characters, so a read that stopped at a
// zero or translated text would not match. The fixed seed gives the same bytes in each run.
TEST_F(WindowsFiles, DocumentInAChineseFolderIsReadWhole) {
    std::string bytes(300000, '\0');
    std::mt19937 random(3);
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    const std::string path = Put(kFile, bytes);
    // The view is copied into a string within the same expression, while the temporary result that
    // owns the bytes still exists.
    EXPECT_EQ(std::string(fax::ReadDocument(path)->View()), bytes);
    // Problems name the file in UTF-8, made absolute.
    const std::string missing = fax::Utf8Of(folder_ / fax::PathFromUtf8("\xE6\xB2\xA1.doc"));
    EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(missing), CannotOpen,
                            "Cannot open file \"" + missing + "\". No such file or directory");
    // A folder exists but is no document. Only the start of the message is checked, as the reason
    // after it is not pinned here.
    EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(fax::Utf8Of(folder_)), CannotOpen,
                            ::testing::StartsWith("Cannot open file "));
}

// Takes one file from private to shared and back, opening it anew after each change of its access
// list, so each answer describes the list as it then stands.
TEST_F(WindowsFiles, OwnerOnlyIsADaclGrantingNoOneElse) {
    const std::string path = Put("settings.ini", "x");
    {
        const auto file = fax::RegularFile::Open(path);
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->OpenToOthers());
    }
    GrantEveryoneRead(path);
    {
        const auto shared = fax::RegularFile::Open(path);
        ASSERT_TRUE(shared);
        EXPECT_TRUE(shared->OpenToOthers());
    }
    // Made owner-only again, as the settings dialog's "make it private" does.
    ASSERT_TRUE(fax::MakeOwnerOnly(path));
    const auto mended = fax::RegularFile::Open(path);
    ASSERT_TRUE(mended);
    EXPECT_FALSE(mended->OpenToOthers());
    EXPECT_FALSE(fax::MakeOwnerOnly(fax::Utf8Of(folder_ / "missing.ini")));
}

// The same text is loaded before and after the grant. The first load proves the settings valid, so
// the refusal can only come from the access list.
TEST_F(WindowsFiles, SettingsOthersMayReadAreRefused) {
    const std::string text =
        "[ServiceSettings]\nAccountSerial=ABC-DEF-123-12345\nAccountPassword=secret\n"
        "ServiceHost=127.0.0.1\nServiceNamespace=http://tempuri.org/\nFaxDestination=123\n";
    const std::string path = Put("settings.ini", text);
    EXPECT_EQ(fax::LoadServiceSettings(fax::PathFromUtf8(path)).FaxDestination, "123");
    GrantEveryoneRead(path);
    try {
        fax::LoadServiceSettings(fax::PathFromUtf8(path));
        ADD_FAILURE() << "loaded";
    } catch (const fax::SettingsError& error) {
        // Exactly one problem is expected: the access refusal stands alone, with no complaints
        // about the contents. ASSERT also guards the indexing below.
        ASSERT_EQ(error.Problems().size(), 1u);
        EXPECT_NE(error.Problems()[0].what.find("others may access it"), std::string::npos)
            << error.Problems()[0].what;
    }
}

TEST_F(WindowsFiles, ChangeAfterOpeningShows) {
    // "first" is 5 bytes, and appending "more" makes the file 9 bytes on disk while the opened
    // file still stands for the 5 it began with.
    const std::string path = Put(kFile, "first");
    const auto file = fax::RegularFile::Open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 5u);
    EXPECT_FALSE(file->ChangedSinceOpened());
    // The append happens while the file is held open, so Open must let others write. The temporary
    // stream closes at the end of the statement, which puts the bytes in the file before the next
    // check.
    std::ofstream(fax::PathFromUtf8(path), std::ios::binary | std::ios::app) << "more";
    EXPECT_TRUE(file->ChangedSinceOpened());
}

// The old file is 100000 bytes and the new one 3, so writing over the start without replacing the
// whole would leave a tail of 'a'. Both access modes are tried, and a leftover temporary file
// would raise the final count above 1.
TEST_F(WindowsFiles, AtomicWriteReplacesTheWholeFile) {
    const std::string path = Put(kFile, std::string(100000, 'a'));
    for (const bool ownerOnly : {true, false}) {
        ASSERT_TRUE(fax::ReplaceFileAtomically(path, "new", ownerOnly));
        EXPECT_EQ(std::string(fax::ReadDocument(path)->View()), "new");
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(WindowsFiles, DeviceNamesAreNeitherReadNorWrittenAsDocumentsOrSettings) {
    // Windows opens these as devices in any folder, with or without an
    // extension; NUL would swallow a settings file written to it.
    const std::vector<std::string> devices = {"nul.ini",
                                              "NUL",
                                              "con",
                                              "Aux.txt",
                                              "COM1",
                                              "com1.ini",
                                              "lpt9.log",
                                              "nul .ini",
                                              Put("x", "x") + "\\..\\nul.ini",
                                              R"(\\.\CON)",
                                              R"(\\.\PhysicalDrive0)",
                                              "//./nul"};
    // Each name goes through all the entry points: opening, loading settings, writing and changing
    // access. Each must refuse it by its kind, not merely fail because no such file exists.
    for (const std::string& name : devices) {
        SCOPED_TRACE(name);
        const auto opened = fax::RegularFile::Open(name);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().step, fax::FileProblem::Step::NotRegular);
        try {
            fax::LoadServiceSettings(fax::PathFromUtf8(name));
            ADD_FAILURE() << "loaded";
        } catch (const fax::SettingsError& error) {
            ASSERT_EQ(error.Problems().size(), 1u);
            EXPECT_EQ(error.Problems()[0].kind, fax::SettingsProblemKind::FileNotRegular);
        }
        const fax::Expected<void, int> written =
            fax::ReplaceFileAtomically(name, "[ServiceSettings]\n", true);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), ENODEV);
        EXPECT_FALSE(fax::MakeOwnerOnly(name));
    }
}

TEST_F(WindowsFiles, MessagesNameAnAbsolutePathAsTheUserGaveIt) {
    const std::vector<std::string> paths = {R"(\\.\PhysicalDrive0)",
                                            R"(\\?\)" + fax::Utf8Of(folder_) + R"(\missing.doc)"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const fax::DocumentRead read = fax::ReadDocument(path);
        ASSERT_FALSE(read);
        EXPECT_THAT(read.error().text, ::testing::HasSubstr("\"" + path + "\""));
        try {
            fax::LoadServiceSettings(fax::PathFromUtf8(path));
            ADD_FAILURE() << "loaded";
        } catch (const fax::SettingsError& error) {
            ASSERT_EQ(error.Problems().size(), 1u);
            EXPECT_THAT(error.Problems()[0].what, ::testing::HasSubstr("\"" + path + "\""));
        }
    }
}

// Neither settings file is created, so the default path must be worked out from the environment
// alone, without asking whether the file exists.
TEST_F(WindowsFiles, DefaultSettingsPathIsFaxSettingsElseAppData) {
    const std::wstring chosen = (folder_ / L"mine.ini").wstring();
    ASSERT_EQ(::_wputenv_s(L"FAX_SETTINGS", chosen.c_str()), 0);
    EXPECT_EQ(fax::DefaultSettingsPath().wstring(), chosen);
    // Setting a variable to an empty string removes it on Windows, which brings the APPDATA
    // fallback into play.
    ASSERT_EQ(::_wputenv_s(L"FAX_SETTINGS", L""), 0);
    ASSERT_EQ(::_wputenv_s(L"APPDATA", folder_.wstring().c_str()), 0);
    EXPECT_EQ(fax::DefaultSettingsPath(), folder_ / L"faxclient" / L"settings.ini");
}

}  // namespace
