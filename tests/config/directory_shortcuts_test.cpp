/*
 * Runs DirectoryShortcuts against an INI file in a temporary folder and checks the grid, list and
 * dropdown it builds from the [Dirs] section. Each test writes dnc.ini first and then calls
 * load_shortcuts, because the rows that are edited, saved or chosen later come from that load.
 * Folder listing and text measuring are passed in as callbacks, so a test can see which folders
 * were asked for and gets widths that depend on no font.
 */
#include "config/directory_shortcuts.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Members are built in the order of their declaration: ini takes its path from dir, and shortcuts
// is given ini. The listing callback writes to listed through this, so listed also has to outlive
// shortcuts.
class DirectoryShortcutsTest : public ::testing::Test {
  protected:
    // The measuring callback counts ten units per byte, so "Mill" is 40 wide. Of the folders the
    // tests name under dir, only nc/Mill is created.
    DirectoryShortcutsTest()
        : ini(dir.file("dnc.ini")),
          shortcuts(ini, {[this](const std::string& folder) { listed.push_back(folder); },
                          [](const std::string& text) { return 10.0 * text.size(); }}) {
        std::filesystem::create_directories(dir.file("nc/Mill"));
    }

    std::string folder(const std::string& name) const { return dir.file(name).string() + "/"; }

    TempDir dir;
    IniFile ini;
    std::vector<std::string> listed;
    DirectoryShortcuts shortcuts;
};

// Key names play no part, so Shop and Tricky load like Dir0. X and Dir9 hold no comma and give no
// row, while a row with a blank description stays.
TEST_F(DirectoryShortcutsTest, readsAnyKeysSplittingAtTheFirstComma) {
    write_file(dir.file("dnc.ini"),
               "[Dirs]\nDir0=Mill,/nc/mill\nShop=,/nc/empty-description\nX=no comma here\n"
               "Dir9=\nTricky=A,B,/nc/ab\n");
    shortcuts.load_shortcuts("");
    EXPECT_EQ(shortcuts.grid(),
              (std::vector<Shortcut>{
                  {"Mill", "/nc/mill"}, {"", "/nc/empty-description"}, {"A", "B,/nc/ab"}}));
    EXPECT_EQ(shortcuts.list_items(), (std::vector<std::string>{"Mill", "", "A"}));
    // The widest text measures only 40 here, so short descriptions do not set the width.
    EXPECT_DOUBLE_EQ(shortcuts.list_width(), 205.5);
}

// The loaded order is Lathe, Mill; moving row 1 up makes it Mill, Lathe, and the added row becomes
// Dir2.
TEST_F(DirectoryShortcutsTest, saveRenumbersTheKeysInGridOrderAndKeepsACommaInTheDescription) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\n[Dirs]\nOld=Lathe,/nc/lathe\n"
               "Other=Mill,/nc/mill\n[Mill]\nCommPort=1\n");
    shortcuts.load_shortcuts("");
    shortcuts.select_row(1);
    shortcuts.move_row_up();
    shortcuts.description_field = "Op 10, vice";
    shortcuts.path_field = "/nc/op10";
    ASSERT_TRUE(shortcuts.add_row());
    shortcuts.save_shortcuts("");
    // The old keys Old and Other must be gone, or the next load would bring their rows back as
    // duplicates.
    EXPECT_EQ(ini.key_names("Dirs"), (std::vector<std::string>{"Dir0", "Dir1", "Dir2"}));
    EXPECT_EQ(ini.read_string("Dirs", "Dir0", ""), "Mill,/nc/mill");
    EXPECT_EQ(ini.read_string("Dirs", "Dir2", ""), "Op 10, vice,/nc/op10");
    // Read back, the description is cut at its comma and the rest joins the path.
    EXPECT_EQ(shortcuts.grid()[2], (Shortcut{"Op 10", " vice,/nc/op10"}));
    // [Dirs] stood second and is now last: saving removes the section and writes it anew at the
    // end.
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Tapehouse", "Mill", "Dirs"}));
}

// A refused add leaves the grid alone, blank row included; that row goes only when an add
// succeeds.
TEST_F(DirectoryShortcutsTest, addNeedsBothFieldsAndDropsRowsWithoutADescription) {
    write_file(dir.file("dnc.ini"), "[Dirs]\nDir0=,/nc/x\nDir1=Mill,/nc/mill\n");
    shortcuts.load_shortcuts("");
    shortcuts.description_field = "Lathe";
    EXPECT_FALSE(shortcuts.add_row());
    EXPECT_EQ(shortcuts.grid().size(), 2u);
    shortcuts.path_field = "NC";  // a bare name is taken as a folder at the root
    EXPECT_TRUE(shortcuts.add_row());
    EXPECT_EQ(shortcuts.grid(), (std::vector<Shortcut>{{"Mill", "/nc/mill"}, {"Lathe", "/NC"}}));
}

TEST_F(DirectoryShortcutsTest, editRemoveAndMovingRespectTheEnds) {
    write_file(dir.file("dnc.ini"), "[Dirs]\nDir0=A,/a\nDir1=B,/b\nDir2=C,/c\n");
    shortcuts.load_shortcuts("");
    shortcuts.move_row_down();  // nothing selected: nothing moves
    shortcuts.select_row(0);
    EXPECT_EQ(shortcuts.description_field, "A");
    shortcuts.move_row_up();  // the first row cannot go up
    EXPECT_EQ(shortcuts.grid()[0].description, "A");
    shortcuts.select_row(2);
    shortcuts.move_row_down();  // the last row cannot go down
    EXPECT_EQ(shortcuts.selected_row(), 2);
    shortcuts.description_field = "C2";
    // Unlike add_row, which turned "NC" into "/NC", edit_row stores the path without adding a
    // slash.
    shortcuts.path_field = "typed as is";
    shortcuts.edit_row();
    EXPECT_EQ(shortcuts.grid()[2], (Shortcut{"C2", "typed as is"}));
    shortcuts.select_row(1);
    shortcuts.remove_row();
    EXPECT_EQ(shortcuts.list_items(), (std::vector<std::string>{"A", "C2"}));
}

// The shortcut is spelled NC/MILL but the folder listed is nc/Mill, the spelling passed in. On a
// case-sensitive file system the shortcut's own spelling would not open.
TEST_F(DirectoryShortcutsTest, aFormatsFolderIsMatchedWithoutCaseAndListedByItsOwnName) {
    write_file(dir.file("dnc.ini"), "[Dirs]\nDir0=Mill programs," + folder("NC/MILL") + "\n");
    shortcuts.load_shortcuts(folder("nc/Mill"));
    EXPECT_EQ(shortcuts.dropdown_items(), std::vector<std::string>{"Mill programs"});
    EXPECT_EQ(listed, std::vector<std::string>{folder("nc/Mill")});

    listed.clear();
    shortcuts.show_folder_with_shortcut(dir.file("elsewhere").string());
    EXPECT_EQ(shortcuts.dropdown_items(), std::vector<std::string>{""});
    EXPECT_EQ(listed, std::vector<std::string>{dir.file("elsewhere").string()});
}

// The dropdown is filled from the matching row alone, while listing also needs the folder to
// exist.
TEST_F(DirectoryShortcutsTest, aShortcutToAMissingFolderNamesItButStaysPut) {
    write_file(dir.file("dnc.ini"), "[Dirs]\nDir0=Gone," + folder("gone") + "\n");
    shortcuts.load_shortcuts(folder("gone"));
    EXPECT_EQ(shortcuts.dropdown_items(), std::vector<std::string>{"Gone"});
    EXPECT_TRUE(listed.empty());
}

TEST_F(DirectoryShortcutsTest, choosingAShortcutListsItsFolder) {
    write_file(dir.file("dnc.ini"),
               "[Dirs]\nDir0=Mill,/nc/mill\nDir1=Blank,\nDir2=mill,/nc/lower\n");
    shortcuts.load_shortcuts("");
    shortcuts.choose(0, "/default/");
    shortcuts.choose(1, "/default/");
    // A match without case would stop at row 0 and list /nc/mill instead of /nc/lower.
    shortcuts.choose(2, "/default/");  // the description is compared exactly
    shortcuts.show_shortcut_name("");
    shortcuts.go_to_chosen_shortcut("/default/");
    EXPECT_EQ(listed,
              (std::vector<std::string>{"/nc/mill", "/default/", "/nc/lower", "/default/"}));
}

TEST_F(DirectoryShortcutsTest, theListIsAsWideAsItsWidestDescription) {
    write_file(dir.file("dnc.ini"), "[Dirs]\nDir0=" + std::string(25, 'x') + ",/a\n");
    shortcuts.load_shortcuts("");
    EXPECT_DOUBLE_EQ(shortcuts.list_width(), 300);  // 250 x 1.2
}

}  // namespace
}  // namespace perfora
