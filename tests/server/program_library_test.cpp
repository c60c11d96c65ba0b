// A punched program in a line's incoming folder: the first under its own name, one that
// differs as the next revision beside it, the same bytes again not kept twice.
#include <gtest/gtest.h>

#include "server/program_library.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(ProgramLibraryTest, keepsEachDifferentProgramAsTheNextRevisionAndTheSameOneOnce) {
    TempDir dir;
    const std::string incoming = dir.folder() + "incoming/";
    KeptProgram kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X1\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.NC");
    EXPECT_TRUE(kept.new_file);

    kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X2\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.rev2.NC");
    EXPECT_TRUE(kept.new_file);
    EXPECT_EQ(read_file(incoming + "O1234.NC"), "O1234\r\nG0 X1\r\n");

    kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X2\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.rev2.NC");
    EXPECT_FALSE(kept.new_file);

    // The older one again is a change from the newest: a revision of its own.
    kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X1\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.rev3.NC");

    // A revision deleted below the highest leaves its number unused.
    std::filesystem::remove(incoming + "O1234.rev2.NC");
    kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X4\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.rev4.NC");

    // A folder in the way of a revision's name is passed over, never entered.
    std::filesystem::create_directories(incoming + "O1234.rev5.NC");
    kept = keep_in_library(incoming, "O1234.NC", "O1234\r\nG0 X5\r\n");
    EXPECT_EQ(kept.path, incoming + "O1234.rev6.NC");
}

}  // namespace
}  // namespace perfora
