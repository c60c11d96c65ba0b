/*
 * Checks IniFile through real files in a temporary folder: how it reads strings, integers and
 * booleans, how it lists names, and what the file holds byte for byte after a write or an erase.
 * Most tests put a whole file in place with with_content, call one or two methods, and compare
 * either the returned value or the raw text from content(). The later tests cover the file system
 * side: failed writes, permissions, symbolic links and bytes that are not UTF-8.
 */
#include "config/ini_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/special_files.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class IniFileTest : public ::testing::Test {
  protected:
    // Every call overwrites the same dnc.ini, so a table of cases can run in one test without one
    // case seeing another's lines. An IniFile from an earlier call would then be looking at the
    // new content.
    IniFile with_content(const std::string& content) {
        write_file(dir.file("dnc.ini"), content);
        return IniFile(dir.file("dnc.ini"));
    }
    // Reads the file past IniFile, so a fault shared by its reader and writer cannot hide.
    std::string content() const { return read_file(dir.file("dnc.ini")); }

    TempDir dir;
};

// The default "dflt" occurs in none of the files, which tells a missing key from a key with an
// empty value: "A=" gives an empty string, not the default.
TEST_F(IniFileTest, readString_followsThePrivateProfileRules) {
    // Longer than the 2047 characters a read returns, so the cut is certain to show.
    const std::string long_value(3000, 'x');
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Blanks are trimmed first and then one matching pair of quotes is taken off, so blanks inside
    // the quotes survive and ""M30"" still reads as "M30" in quotes. The byte E4 is not valid
    // UTF-8 where it stands, so that line is taken as Windows-1252 and comes back as C3 A4.
    const Case cases[] = {
        {"plain", "[Mill]\nDefaultExt=.NC\n", "Mill", "DefaultExt", ".NC"},
        {"names ignore case", "[MILL]\ndefaultext=.NC\n", "mill", "DEFAULTEXT", ".NC"},
        {"after the first equals", "[Mill]\nAfterString=M30=<13>\n", "Mill", "AfterString",
         "M30=<13>"},
        {"blanks trimmed", "[ Mill ]\n  AfterString =  M30 \t\n", "Mill", "AfterString", "M30"},
        {"double quotes removed", "[Mill]\nA=\" M30 \"\n", "Mill", "A", " M30 "},
        {"single quotes removed", "[Mill]\nA='M30'\n", "Mill", "A", "M30"},
        {"only one pair removed", "[Mill]\nA=\"\"M30\"\"\n", "Mill", "A", "\"M30\""},
        {"mismatched quotes kept", "[Mill]\nA=\"M30'\n", "Mill", "A", "\"M30'"},
        {"empty value is no default", "[Mill]\nA=\n", "Mill", "A", ""},
        {"missing key", "[Mill]\nB=1\n", "Mill", "A", "dflt"},
        {"key of another section", "[Lathe]\nA=1\n[Mill]\n", "Mill", "A", "dflt"},
        {"missing section", "[Lathe]\nA=1\n", "Mill", "A", "dflt"},
        {"first of two sections", "[Mill]\nA=1\n[Mill]\nA=2\n", "Mill", "A", "1"},
        {"comment line", "[Mill]\n;A=1\n", "Mill", "A", "dflt"},
        {"CR LF lines", "[Mill]\r\nA=1\r\nB=2\r\n", "Mill", "B", "2"},
        {"cut at 2047", "[Mill]\nA=" + long_value + "\n", "Mill", "A", std::string(2047, 'x')},
        {"Windows-1252 line", "[Mill]\nDefaultDir=C:\\Fr\xE4sen\n", "Mill", "DefaultDir",
         "C:\\Fr\xC3\xA4sen"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[Mill]\nA=1\n", "Mill", "A", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(with_content(c.file).read_string(c.section, c.key, "dflt"), c.expected);
    }
}

// Reading must not create the file; the last check would catch an open that does.
TEST_F(IniFileTest, missingFile_readsDefaultsAndListsNothing) {
    IniFile ini(dir.file("dnc.ini"));
    EXPECT_EQ(ini.read_string("Mill", "A", "dflt"), "dflt");
    EXPECT_EQ(ini.read_integer("Mill", "A", 42), 42);
    EXPECT_TRUE(ini.read_bool("Mill", "A", true));
    EXPECT_TRUE(ini.section_names().empty());
    EXPECT_TRUE(ini.key_names("Mill").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));
}

// The whole text has to be a number, otherwise the default 99 comes back: "12abc" does not give
// 12.
TEST_F(IniFileTest, readInteger_acceptsDecimalAndBothHexForms) {
    struct Case {
        const char* value;
        int expected;
    };
    // $1F is 1 x 16 + 15 = 31. Eight hex digits fill all 32 bits, so $FFFFFFFF wraps to -1,
    // whereas the decimal 9999999999 does not fit and gives the default. Quotes are gone before
    // the number is parsed, so "7" in quotes is 7.
    const Case cases[] = {
        {"12", 12},   {"-5", -5},    {"$1F", 31},        {"0x1f", 31},
        {"0X1F", 31}, {"$ff", 255},  {"\"7\"", 7},       {"$FFFFFFFF", -1},
        {"", 99},     {"12abc", 99}, {"abc", 99},        {"0x", 99},
        {"$", 99},    {"1.5", 99},   {"9999999999", 99}, {"0x1G", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with_content(std::string("[S]\nK=") + c.value + "\n").read_integer("S", "K", 99),
                  c.expected);
    }
}

// Words are not understood as booleans. "true" gives false and "yes" gives true only because those
// are the defaults passed with them.
TEST_F(IniFileTest, readBool_isTrueForNonZeroIntegersOnly) {
    struct Case {
        const char* value;
        bool default_value;
        bool expected;
    };
    const Case cases[] = {
        {"1", false, true},     {"0", true, false},  {"2", false, true}, {"$0", true, false},
        {"true", false, false}, {"yes", true, true}, {"", true, true},   {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with_content(std::string("[S]\nK=") + c.value + "\n")
                      .read_bool("S", "K", c.default_value),
                  c.expected);
    }
}

// Sections are listed as spelled, so both Mill and mill appear. Looking one up ignores case and
// stops at the first match, so Extra from the second section is not among the keys.
TEST_F(IniFileTest, sectionAndKeyNames_comeInFileOrder) {
    IniFile ini = with_content(
        "[Tapehouse]\nLastMachine=Mill\n\n[Mill]\nCommPort=1\n;note\nCommBaudRate=9600\n"
        "[Lathe]\n[mill]\nExtra=1\n");
    EXPECT_EQ(ini.section_names(),
              (std::vector<std::string>{"Tapehouse", "Mill", "Lathe", "mill"}));
    EXPECT_EQ(ini.key_names("MILL"), (std::vector<std::string>{"CommPort", "CommBaudRate"}));
    EXPECT_TRUE(ini.key_names("Lathe").empty());
}

// The names are matched without case, but the line keeps the file's spelling CommPort, and the key
// of the same name in [Lathe] stays 2.
TEST_F(IniFileTest, writeString_replacesInPlaceAndKeepsEverythingElse) {
    IniFile ini =
        with_content("; shop settings\n[Mill]\nCommPort=1\nPunchWait=0\n\n[Lathe]\nCommPort=2\n");
    ini.write_string("mill", "COMMPORT", "3");
    EXPECT_EQ(content(),
              "; shop settings\n[Mill]\nCommPort=3\nPunchWait=0\n\n[Lathe]\nCommPort=2\n");
}

// The new line goes right after the section's last key, ahead of the blank line and the comment.
// Put just before the next header, it would part the comment from the section it describes.
TEST_F(IniFileTest, writeString_appendsANewKeyAtTheEndOfItsSection) {
    IniFile ini = with_content("[Mill]\nCommPort=1\n\n; lathes below\n[Lathe]\nCommPort=2\n");
    ini.write_string("Mill", "PunchWait", "5");
    EXPECT_EQ(content(),
              "[Mill]\nCommPort=1\nPunchWait=5\n\n; lathes below\n[Lathe]\nCommPort=2\n");
    ini.write_string("Lathe", "PunchWait", "7");
    EXPECT_EQ(ini.read_string("Lathe", "PunchWait", ""), "7");
    EXPECT_EQ(ini.key_names("Lathe"), (std::vector<std::string>{"CommPort", "PunchWait"}));
}

// A blank line separates a new section from what stands before it, but the first section of a new
// file gets none. Booleans are stored as integers, which is the form read_bool understands.
TEST_F(IniFileTest, writeString_putsANewSectionAtTheEndAndCreatesAMissingFile) {
    IniFile ini(dir.file("dnc.ini"));
    ini.write_string("Tapehouse", "LastMachine", "Default");
    EXPECT_EQ(content(), "[Tapehouse]\nLastMachine=Default\n");
    ini.write_integer("Mill", "CommPort", 4);
    ini.write_bool("Mill", "FilterFiles", true);
    EXPECT_EQ(content(), "[Tapehouse]\nLastMachine=Default\n\n[Mill]\nCommPort=4\nFilterFiles=1\n");
}

// The added line takes the CR LF of the lines around it; a bare LF would leave the file with mixed
// line ends.
TEST_F(IniFileTest, writeString_keepsTheFilesLineEnds) {
    IniFile ini = with_content("[Mill]\r\nCommPort=1\r\n");
    ini.write_string("Mill", "PunchWait", "0");
    EXPECT_EQ(content(), "[Mill]\r\nCommPort=1\r\nPunchWait=0\r\n");
}

// Each line feed becomes a blank. Written raw, the rest of the value would be read back as a
// section and a key of its own.
TEST_F(IniFileTest, writeString_neverSplitsAValueIntoNewLines) {
    IniFile ini = with_content("[Mill]\n");
    ini.write_string("Mill", "AfterString", "M30\n[Evil]\nCommPort=9");
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Mill"}));
    EXPECT_EQ(ini.read_string("Mill", "AfterString", ""), "M30 [Evil] CommPort=9");
}

// The section runs from its header to the next one, so its comment goes too. Only the first match
// is removed, the later [mill] stays, and an unknown name changes nothing.
TEST_F(IniFileTest, eraseSection_removesTheFirstSectionWithItsLines) {
    IniFile ini = with_content("[A]\nk=1\n[Mill]\nk=2\n; about mill\n[B]\nk=3\n[mill]\nk=4\n");
    ini.erase_section("MILL");
    EXPECT_EQ(content(), "[A]\nk=1\n[B]\nk=3\n[mill]\nk=4\n");
    ini.erase_section("Nowhere");
    EXPECT_EQ(content(), "[A]\nk=1\n[B]\nk=3\n[mill]\nk=4\n");
}

TEST_F(IniFileTest, failedWrite_raisesUnableToWriteWithThePathAndTheReason) {
    write_file(dir.file("blocker"), "");
    std::filesystem::create_directory(dir.file("folder.ini"));
    // The FIFO case depends on this, so a failure ends the test here.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::string reason;
    };
    // The system's own text is asked for through strerror, since its wording differs between
    // platforms.
    const Case cases[] = {
        // A folder that is a plain file cannot hold dnc.ini.
        {"folder is a file", dir.file("blocker") / "dnc.ini", std::strerror(ENOTDIR)},
        {"dnc.ini is a folder", dir.file("folder.ini"), std::strerror(EISDIR)},
        // Read first, like every write: a FIFO would hang the read.
        {"dnc.ini is a FIFO", dir.file("fifo.ini"), "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini(c.path);
        // The helper reports a call that gets stuck on the FIFO through blocked, so a hang shows
        // up as a failed check.
        const auto call = testing::call_beside_fifo(
            [&] { ini.write_string("Mill", "CommPort", "1"); }, dir.file("fifo.ini"));
        EXPECT_FALSE(call.blocked);
        EXPECT_EQ(testing::error_text(call.error),
                  "Unable to write to " + c.path.string() + ". " + c.reason);
    }
    // A writer that renamed a finished file over the path would have replaced the FIFO with a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.ini")));
}

TEST_F(IniFileTest, write_replacesTheFileWholeAndLeavesNoTemporaryFile) {
    IniFile ini = with_content("[Mill]\nCommPort=1\n");
    // Replacing a file gives it the mode of the new one, so the old mode has to be carried over.
    // 0640 differs from the 0644 that a umask of 022 would give.
    std::filesystem::permissions(dir.file("dnc.ini"), std::filesystem::perms(0640));
    ini.write_string("Mill", "CommPort", "2");
    // Anything besides dnc.ini in this list would be a leftover of the write.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"dnc.ini"}));
    EXPECT_EQ(std::filesystem::status(dir.file("dnc.ini")).permissions(),
              std::filesystem::perms(0640));
}

// Renaming onto the link itself would put a regular file in its place and leave the real file with
// the old value, so the write has to go to the link's target.
TEST_F(IniFileTest, write_throughASymbolicLinkKeepsTheLink) {
    std::filesystem::create_directory(dir.file("real"));
    write_file(dir.file("real") / "dnc.ini", "[Mill]\nCommPort=1\n");
    std::filesystem::create_symlink(dir.file("real") / "dnc.ini", dir.file("dnc.ini"));
    IniFile ini(dir.file("dnc.ini"));
    ini.write_string("Mill", "CommPort", "5");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dnc.ini")));
    EXPECT_EQ(read_file(dir.file("real") / "dnc.ini"), "[Mill]\nCommPort=5\n");
}

// Reads convert such a line to UTF-8, but a write must copy its bytes as they were: E4 stays a
// single byte.
TEST_F(IniFileTest, write_keepsWindows1252LinesItDoesNotTouch) {
    IniFile ini = with_content("[Mill]\nDefaultDir=C:\\Fr\xE4sen\n");
    ini.write_string("Mill", "CommPort", "2");
    EXPECT_EQ(content(), "[Mill]\nDefaultDir=C:\\Fr\xE4sen\nCommPort=2\n");
}

}  // namespace
}  // namespace perfora
