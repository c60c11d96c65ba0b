/*
 * Pins down how the file browser turns a typed filter into masks, matches names against them and
 * lists a folder. Masks, paths and extensions are checked on plain strings first.
 * FileBrowserListingTest then runs the whole path on a real temporary folder: settings and filter
 * text go in, list_folder reads the disk, and items() gives the entries. A browser fills its list
 * only after set_window_shown, so the fixture calls that while it is being built.
 */
#include "terminal/file_browser.h"

#include <gtest/gtest.h>

#include "config/settings_model.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

struct MaskCase {
    const char* filter;
    bool filter_files;
    const char* extension;
    const char* name_mask;
    const char* file_mask;
};

TEST(FileBrowserMasks, followTheTableOfExamples) {
    // A plain filter is wrapped in stars, so AB gives *AB*, while one starting with a dot stays
    // fixed to the end, so .NC gives *.NC. When ticked, the extension joins the file mask only: AB
    // gives *AB*.NC. A dot inside the filter splits the file mask, so AB.NC becomes *AB*.NC*. An
    // extension that is empty or .* adds nothing, and leading stars collapse into one.
    const MaskCase cases[] = {
        {"", false, ".NC", "*.*", "*.*"},
        {"", true, ".NC", "*.*", "*.NC"},
        {"AB", false, ".NC", "*AB*", "*AB*"},
        {"AB", true, ".NC", "*AB*", "*AB*.NC"},
        {"AB.*", true, ".NC", "*AB.*", "*AB*.NC"},
        {".NC", false, ".NC", "*.NC", "*.NC"},
        {".NC", true, ".NC", "*.NC", "*.NC"},
        {"AB.NC", false, ".NC", "*AB.NC*", "*AB*.NC*"},
        // and the cases around them
        {"", true, ".*", "*.*", "*.*"},
        {"", true, "", "*.*", "*.*"},
        {"AB", true, "", "*AB*", "*AB*"},
        {"*AB", false, ".NC", "*AB*", "*AB*"},
        {"**AB", false, ".NC", "*AB*", "*AB*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.filter_files ? " ticked" : ""));
        SettingsModel settings;
        settings.set_filter_files(c.filter_files);
        settings.set_default_extension(c.extension);
        FileBrowser browser(settings);
        browser.set_filter_text(c.filter);
        EXPECT_EQ(browser.name_mask(), c.name_mask);
        EXPECT_EQ(browser.file_mask(), c.file_mask);
    }
}

TEST(MatchesMask, behavesLikeTheWindowsFileSearch) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // A mask ending in .* also takes a name without a dot: XAB passes *AB.*, but ABX fails because
    // X follows AB. Case is ignored, ? stands for a single character, and *.NC must match up to
    // the end, so O1001.NCX is refused.
    const Case cases[] = {
        {"O1001.nc", "*.*", true},    {"README", "*.*", true},      {"o1001.NC", "*.nc", true},
        {"O1001.NC", "*.NC", true},   {"O1001.NCX", "*.NC", false}, {"XAB1.NC", "*AB*", true},
        {"xab1.nc", "*AB*.NC", true}, {"AB.NCZ", "*AB*.NC", false}, {"ABX", "*AB.*", false},
        {"XAB", "*AB.*", true},       {"XAB.TXT", "*AB.*", true},   {"O1.NC", "O?.NC", true},
        {"O12.NC", "O?.NC", false},   {"A.B.NC", "*.NC", true},     {"", "*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
        EXPECT_EQ(matches_mask(c.name, c.mask), c.matches);
    }
}

// Argument and result both end in a separator, so a result can be passed in again: /nc/progs/
// gives /nc/, then /, and from there / again.
TEST(ParentFolder, stepsUpOneLevelAndStaysAtTheRoot) {
    EXPECT_EQ(parent_folder("/nc/progs/"), "/nc/");
    EXPECT_EQ(parent_folder("/nc/"), "/");
    EXPECT_EQ(parent_folder("/"), "/");
    EXPECT_EQ(parent_folder("/nc/progs/old/"), "/nc/progs/");
}

TEST(PathLabels, putABlankAfterEverySeparatorAndTakeItBack) {
    EXPECT_EQ(path_for_label("/srv/nc/O1.NC"), "/ srv/ nc/ O1.NC");
    EXPECT_EQ(path_from_label("/ srv/ nc/ O1.NC"), "/srv/nc/O1.NC");
    EXPECT_EQ(path_for_label(""), "");
}

TEST(AddDefaultExtension, addsOnlyARealExtensionToANameWithoutOne) {
    EXPECT_EQ(add_default_extension("PROG", ".NC"), "PROG.NC");
    EXPECT_EQ(add_default_extension("PROG.TXT", ".NC"), "PROG.TXT");
    EXPECT_EQ(add_default_extension("PROG", ".*"), "PROG");
    EXPECT_EQ(add_default_extension("PROG", ""), "PROG");
    // The dot in nc.d belongs to a folder, so only the last part of the path decides whether an
    // extension is present.
    EXPECT_EQ(add_default_extension("/srv/nc.d/PROG", ".NC"), "/srv/nc.d/PROG.NC");
}

class FileBrowserListingTest : public ::testing::Test {
  protected:
    FileBrowserListingTest() : browser(settings) {
        // The names cover dot entries, which listings leave out, mixed case for the sort, and a
        // folder that looks like a program file, Old.NC.
        for (const char* folder : {"ABfolder", "zeta", "Old.NC", ".git"}) {
            std::filesystem::create_directory(dir.file(folder));
        }
        for (const char* file : {"O2.NC", "ab1.NC", "AB2.TXT", "O1.nc", "notes", ".hidden"}) {
            // Six bytes in each file, which is the (6) expected in the detail line.
            write_file(dir.file(file), "G0X1\r\n");
        }
        browser.set_window_shown();
    }

    // Flattens each item to its kind and text, with 3 for the up-level entry, 2 for a folder and 1
    // for a file, so one comparison covers kind, name and order.
    std::vector<std::string> listing(const char* filter, bool filter_files, const char* ext) {
        settings.set_filter_files(filter_files);
        settings.set_default_extension(ext);
        browser.set_filter_text(filter);
        browser.list_folder(dir.path().string());
        std::vector<std::string> texts;
        for (const auto& item : browser.items()) {
            texts.push_back(std::to_string(item.kind) + " " + item.text);
        }
        return texts;
    }

    TempDir dir;
    // Must stay declared before browser: members are built in declaration order, and browser takes
    // settings in its constructor.
    SettingsModel settings;
    FileBrowser browser;
};

TEST_F(FileBrowserListingTest, listsUpLevelThenFoldersThenFilesByName) {
    // The sort ignores case within each group: ab1.NC comes before AB2.TXT because 1 precedes 2.
    // By byte value the capitals would come first.
    EXPECT_EQ(listing("", false, ".NC"),
              (std::vector<std::string>{"3 Up Level..", "2 ABfolder", "2 Old.NC", "2 zeta",
                                        "1 ab1.NC", "1 AB2.TXT", "1 notes", "1 O1.nc", "1 O2.NC"}));
    EXPECT_EQ(browser.current_folder(), dir.folder());
}

TEST_F(FileBrowserListingTest, filterNarrowsFoldersAndFiles) {
    EXPECT_EQ(listing("AB", false, ".NC"),
              (std::vector<std::string>{"3 Up Level..", "2 ABfolder", "1 ab1.NC", "1 AB2.TXT"}));
    // The tick drops AB2.TXT but keeps ABfolder, as the extension narrows files only.
    EXPECT_EQ(listing("AB", true, ".NC"),
              (std::vector<std::string>{"3 Up Level..", "2 ABfolder", "1 ab1.NC"}));
    // A filter of .NC finds the folder Old.NC as well, and the default extension .TXT plays no
    // part while unticked.
    EXPECT_EQ(
        listing(".NC", false, ".TXT"),
        (std::vector<std::string>{"3 Up Level..", "2 Old.NC", "1 ab1.NC", "1 O1.nc", "1 O2.NC"}));
    // Nine is the full listing: the up-level entry, three folders and five files.
    EXPECT_EQ(listing("", true, ".*").size(), 9u);  // a format without an extension
    EXPECT_EQ(listing("", true, "").size(), 9u);    // the extension field emptied
    EXPECT_EQ(listing("", true, ".TXT"),
              (std::vector<std::string>{"3 Up Level..", "2 ABfolder", "2 Old.NC", "2 zeta",
                                        "1 AB2.TXT"}));
}

TEST_F(FileBrowserListingTest, missingFolderListsTheUpLevelEntryOnly) {
    // A missing folder raises no error and still becomes the current folder.
    browser.list_folder(dir.file("gone").string());
    ASSERT_EQ(browser.items().size(), 1u);
    EXPECT_EQ(browser.items()[0].kind, kBrowserUpLevel);
    EXPECT_EQ(browser.current_folder(), dir.file("gone").string() + "/");
}

TEST_F(FileBrowserListingTest, beforeTheFirstShowOnlyTheFolderIsRecorded) {
    // The fixture's browser is already marked as shown, so this needs one that isn't.
    FileBrowser hidden(settings);
    hidden.list_folder(dir.path().string());
    EXPECT_TRUE(hidden.items().empty());
    EXPECT_EQ(hidden.current_folder(), dir.folder());
}

TEST_F(FileBrowserListingTest, selectedFilePathNamesATappedFileOnly) {
    listing("", false, ".NC");
    // A fixed date makes the detail line predictable, since the files carry the time of the test
    // run.
    browser.set_date_format([](std::int64_t) { return std::string("20/12/2026"); });
    // Taps go by index into items(): 0 is the up-level entry, 1 to 3 are the folders and 4 is the
    // first file.
    browser.tap(4);  // ab1.NC
    EXPECT_EQ(browser.selected_file_path(), dir.folder() + "ab1.NC");
    EXPECT_EQ(browser.detail_line(browser.items()[4]), "(6) 20/12/2026");
    browser.tap(1);  // a folder
    EXPECT_EQ(browser.selected_file_path(), "");
    EXPECT_EQ(browser.detail_line(browser.items()[1]), "");
    browser.tap(4);
    // The tap is an index, so if kept it could point to a different entry after a new listing.
    browser.list_folder(dir.path().string());  // a new listing forgets the tap
    EXPECT_EQ(browser.last_tapped(), -1);
    EXPECT_EQ(browser.selected_file_path(), "");
}

}  // namespace
}  // namespace perfora
