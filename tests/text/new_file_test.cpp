// A file written only where no file is: never over another, whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "text/new_file.h"
#include "text/text_file.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::size_t entries(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(NewFileTest, writesWhereNothingIsAndNeverOverAnything) {
    TempDir dir;
    const std::string path = dir.file("O1.nc").string();
    ASSERT_TRUE(write_new_file_atomically(path, "FIRST\r\n"));
    EXPECT_EQ(read_file(path), "FIRST\r\n");

    // Taken names, whatever holds them, are left as they are; no temporary file stays behind.
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("dangling"));
    for (const char* taken : {"O1.nc", "folder", "dangling"}) {
        SCOPED_TRACE(taken);
        EXPECT_FALSE(write_new_file_atomically(dir.file(taken).string(), "SECOND\r\n"));
    }
    EXPECT_EQ(read_file(path), "FIRST\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    EXPECT_EQ(entries(dir.path()), 3u);
}

TEST(NewFileTest, aFolderThatIsNotThereRaisesTheError) {
    TempDir dir;
    EXPECT_THROW(write_new_file_atomically(dir.file("none/O1.nc").string(), "X"), FileError);
}

}  // namespace
}  // namespace perfora
