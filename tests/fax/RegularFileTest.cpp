// The files backend on Linux: the atomic replacement and the look at the
// file after reading.

#include "fax/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"

namespace {

// The mask drops the file type from st_mode and leaves the permission bits, so the result compares
// directly with values such as 0600.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
}

TEST(ReplaceFileAtomically, ReplacesTheWholeFileWithTheAskedMode) {
    const testsupport::TempDir dir;
    const std::string path = (dir.Path() / "settings.ini").string();
    // The temporary stream closes at the end of the statement, so the old content is in the file
    // before the replacement. It is far longer than "new", so any old tail left in place would
    // show.
    std::ofstream(path) << std::string(100000, 'a');
    struct Case {
        bool ownerOnly;
        mode_t mode;
    };
    // The second round replaces the 0600 file the first one made, so 0644 must come from the
    // argument and not from the file already there.
    for (const Case c : {Case{true, 0600}, Case{false, 0644}}) {
        SCOPED_TRACE(c.ownerOnly);
        ASSERT_TRUE(fax::ReplaceFileAtomically(path, "new", c.ownerOnly));
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
        EXPECT_EQ(ModeOf(path), c.mode);
        const auto opened = fax::RegularFile::Open(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->OpenToOthers(), !c.ownerOnly);
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ReplaceFileAtomically, AFolderThatIsNotThereIsAnErrorAndNoFile) {
    const testsupport::TempDir dir;
    const auto result =
        fax::ReplaceFileAtomically((dir.Path() / "missing" / "x").string(), "new", true);
    ASSERT_FALSE(result);
    // The error is a plain errno value; here the parent folder does not exist.
    EXPECT_EQ(result.error(), ENOENT);
}

TEST(RegularFile, ChangeAfterOpeningShows) {
    const testsupport::TempDir dir;
    const std::string path = (dir.Path() / "doc").string();
    std::ofstream(path) << "first";
    const auto file = fax::RegularFile::Open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 5u);
    EXPECT_FALSE(file->ChangedSinceOpened());
    // Appending takes the file from 5 to 9 bytes, so its size differs even if both writes share
    // one timestamp.
    std::ofstream(path, std::ios::app) << "more";
    EXPECT_TRUE(file->ChangedSinceOpened());
}

}  // namespace
