// A double tap on a file of a Mazatrol format shows what the file holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "text/text_file.h"
#include "mazatrol_fixture.h"

namespace perfora {
namespace {

using testing::Block;

class MazatrolViewTest : public testing::MazatrolFixture {
  protected:
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int n = 1; n <= editor.line_count(); ++n)
            out.push_back(editor.line(n));
        return out;
    }
    // Lists the folder afresh, so a file written just before is there to be found by name.
    void open(Terminal& s, const std::string& name) {
        s.folders().list_folder(dir.folder());
        s.folders().open_list_item(item_index(s, name));
    }
};

// The fields are given as hex digits: 0010 becomes work number 16, and C44E44 the bytes C4 4E 44,
// which read as an umlaut A, N and D. Blocks: 3 comes from the field 0003 and not from a count, as
// this file holds only two blocks.
TEST_F(MazatrolViewTest, theDescriptionReplacesTheEditorText) {
    Terminal& s = start_mazatrol();
    // An 8-bit description character (0xC4, Windows-1252) shows as the editor's Unicode.
    testing::write_file(
        dir.file("P1.MAZ"),
        std::string(Block("3121")) +
            std::string(Block("1100").put(15, "0010").put(7, "0003").put(23, "C44E44")));
    editor.set_text("unsaved\r\n");
    editor.set_text_modified(true);
    open(s, "P1.MAZ");
    EXPECT_EQ(lines(), (std::vector<std::string>{"---------------", "Control: M32",
                                                 "---------------", "Work No: 16", "Blocks: 3",
                                                 "Description: \xc3\x84"
                                                 "ND"}));
    EXPECT_TRUE(surface.boxes.empty());  // not asked about the unsaved text
    // Filling in the description is no edit, so the flag set above is gone.
    EXPECT_FALSE(s.files().is_text_modified());
    EXPECT_EQ(s.files().current_file(), "P1.MAZ");
    EXPECT_EQ(surface.short_filename, "P1.MAZ");
}

// The old text goes even though nothing takes its place; the box alone tells why.
TEST_F(MazatrolViewTest, aFileThatIsNoMazatrolFileIsSaidToBeNone) {
    Terminal& s = start_mazatrol();
    testing::write_file(dir.file("O1000.nc"), "%\r\nO1000\r\n%\r\n");
    editor.set_text("old\r\n");
    open(s, "O1000.nc");
    EXPECT_EQ(editor.line_count(), 0);
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes[0].message, "Not a Mazatrol File");
    EXPECT_EQ(surface.boxes[0].kind, kBoxWarningOk);
}

TEST_F(MazatrolViewTest, aFileThatCannotBeOpenedRaisesAndLeavesTheEditorEmpty) {
    Terminal& s = start_mazatrol();
    testing::write_file(dir.file("P2.MAZ"), Block("3121"));
    editor.set_text("old\r\n");
    s.folders().list_folder(dir.folder());
    // The index is taken while the file still exists; removing it afterwards leaves a stale list
    // entry to open. The open() helper would list the folder again and not find the name.
    const int index = item_index(s, "P2.MAZ");
    std::filesystem::remove(dir.file("P2.MAZ"));
    EXPECT_THROW(s.folders().open_list_item(index), FileError);
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_TRUE(surface.boxes.empty());
}

}  // namespace
}  // namespace perfora
