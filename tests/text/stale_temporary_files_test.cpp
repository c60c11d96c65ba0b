// Temporary files that a killed save left behind go when their folder is next written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/special_files.h"
#include "support/temp_dir.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace perfora {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;
using testing::set_modified_ago;
using testing::TempDir;
using testing::write_file;

// The two ages lie on either side of the limit. Files go on ageing while the test runs, so the
// fresh ones get 20 seconds of room before they would count as stale; the stale ones can just grow
// older.
const std::chrono::seconds kStale = kStaleTemporaryFileAge + std::chrono::seconds(5);
const std::chrono::seconds kFresh = kStaleTemporaryFileAge - std::chrono::seconds(20);

enum class Kind { kFile, kFolder, kLink };

// One entry to place in a folder and whether a save there should remove it. Removal takes all of
// these together: a regular file, a leading dot, an ending of .perfora-tmp- with exactly six
// letters or digits, and an age over the limit. The entries that stay mostly miss just one of
// them.
struct Leftover {
    const char* name;
    Kind kind;
    std::chrono::seconds age;
    bool removed;
};

// What a save of the folder removes, and what it must never touch.
const Leftover kLeftovers[] = {
    {".prog.nc.perfora-tmp-a1B2c3", Kind::kFile, kStale, true},
    {".dnc.ini.perfora-tmp-ZZ09yx", Kind::kFile, kStale, true},
    {".other.perfora-tmp-000000", Kind::kFile, kStale, true},
    // A save in progress, perhaps by the other program on the same folder.
    {".big.nc.perfora-tmp-Q1w2E3", Kind::kFile, kFresh, false},
    // Not of ours: the operator's own files, whatever they look like.
    {".prog.nc.backup", Kind::kFile, kStale, false},
    {".prog.nc.abc123", Kind::kFile, kStale, false},
    {"prog.nc.perfora-tmp-a1B2c3", Kind::kFile, kStale, false},
    {".prog.nc.perfora-tmp-a1B2c", Kind::kFile, kStale, false},
    {".prog.nc.perfora-tmp-a1B2c3.nc", Kind::kFile, kStale, false},
    {".prog.nc.perfora-tmp-a1-2c3", Kind::kFile, kStale, false},
    {".dir.perfora-tmp-a1B2c3", Kind::kFolder, kStale, false},
    {".link.perfora-tmp-a1B2c3", Kind::kLink, kStale, false},
};

void make(const fs::path& folder, const Leftover& leftover) {
    const fs::path path = folder / leftover.name;
    switch (leftover.kind) {
        case Kind::kFile:
            write_file(path, "half a program");
            break;
        case Kind::kFolder:
            fs::create_directory(path);
            break;
        // The target is relative, so it is looked up in the folder that holds the link, not in the
        // test's working directory.
        case Kind::kLink:
            fs::create_symlink("keep.nc", path);
            break;
    }
    // Comes last because creating or writing the entry sets its time to now.
    set_modified_ago(path, leftover.age);
}

// Adds the leftovers that must survive to the names the test itself expects. The result is sorted
// because the lists are compared element by element.
std::vector<std::string> expected_after(std::vector<std::string> names) {
    for (const auto& leftover : kLeftovers) {
        if (!leftover.removed) names.emplace_back(leftover.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StaleTemporaryFiles, aProgramSaveRemovesTheStaleOnesOfOursInItsFolderOnly) {
    TempDir dir;
    // A subfolder with the same leftovers shows that tidying does not descend into folders below
    // the one written.
    fs::create_directory(dir.file("other"));
    write_file(dir.file("keep.nc"), "KEEP\r\n");
    for (const auto& leftover : kLeftovers) {
        make(dir.path(), leftover);
        make(dir.file("other"), leftover);
    }
    TextBuffer program;
    program.set_text("G0X1");
    program.save_file(dir.file("prog.nc").string());
    // Of the 12 leftovers 3 are gone and 9 remain, which with the three names given here makes 12
    // entries. An additional name would be a temporary file of the save itself.
    EXPECT_EQ(folder_names(dir.path()), expected_after({"keep.nc", "other", "prog.nc"}));
    // A folder that was not written keeps everything.
    EXPECT_EQ(folder_names(dir.file("other")).size(), std::size(kLeftovers));

    // Writing bytes directly tidies the folder as well, so the removal does not depend on saving
    // through a TextBuffer.
    write_file_atomically(dir.file("other/x.txt").string(), "bytes");
    EXPECT_EQ(folder_names(dir.file("other")), expected_after({"x.txt"}));
}

TEST(StaleTemporaryFiles, aSaveThroughALinkTidiesTheFolderOfTheFileItLeadsTo) {
    TempDir dir;
    fs::create_directory(dir.file("real"));
    for (const auto& leftover : kLeftovers)
        make(dir.file("real"), leftover);
    write_file(dir.file("real/keep.nc"), "KEEP\r\n");
    // The link and the file it leads to are in different folders, which makes it visible which of
    // the two gets tidied.
    fs::create_symlink("real/keep.nc", dir.file("keep.nc"));
    write_file_atomically(dir.file("keep.nc").string(), "NEW\r\n");
    EXPECT_EQ(folder_names(dir.file("real")), expected_after({"keep.nc"}));
}

TEST(StaleTemporaryFiles, removingThemFromAFolderThatIsNotThereIsNoError) {
    TempDir dir;
    // The missing folder is given with and without a trailing slash; neither form may throw.
    EXPECT_NO_THROW(remove_stale_temporary_files(dir.file("gone").string() + "/"));
    EXPECT_NO_THROW(remove_stale_temporary_files(dir.file("gone").string()));
}

}  // namespace
}  // namespace perfora
