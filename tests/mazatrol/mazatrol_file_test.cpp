// The description of Mazatrol files, on files built block by block from the layout.
#include "mazatrol/mazatrol_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/text_file.h"
#include "mazatrol_blocks.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::Block;
using testing::TempDir;
using testing::write_file;

// Writes small files made of joined blocks, has them described and compares the whole text, so a
// stray line or blank fails as surely as a wrong value. The expected text is put together from the
// head, the control's name and one program section for each program start. The last two tests
// leave files aside and try the control lookup and the hex reader directly.
const std::string kHead = "---------------\r\nControl: ";
const std::string kProgram = "\r\n---------------\r\nWork No: ";

// The section opens with its own line break and ends without one, so it can follow the control's
// name or another section directly. Numbers are passed as the decimal text expected.
std::string program(const std::string& work, const std::string& blocks,
                    const std::string& description) {
    return kProgram + work + "\r\nBlocks: " + blocks + "\r\nDescription: " + description;
}

std::string join(const std::vector<std::string>& blocks) {
    std::string out;
    for (const auto& b : blocks)
        out += b;
    return out;
}

class MazatrolFileTest : public ::testing::Test {
  protected:
    std::string describe(const std::string& content) {
        const auto path = dir.file("program.maz");
        write_file(path, content);
        return describe_mazatrol_file(path.string());
    }

    TempDir dir;
};

// An M32 program start: work number 1234, 25 blocks, "SHAFT 1" with blanks around it.
Block m32_program() {
    // Offsets count from 0, with STX at 0 and the code at 1 to 4. 04D2 is 4 * 256 + 210 = 1234 and
    // 0019 is 25; the eleven characters of text fill offsets 23 to 44 as hex pairs.
    return Block("1100").put(15, "04D2").put(7, "0019").put_hex_text(23, "  SHAFT 1  ");
}

TEST_F(MazatrolFileTest, anM32FileWithOneProgramShowsSixLines) {
    const std::string text = describe(join({Block("3121"), m32_program(), Block("1000")}));
    EXPECT_EQ(text, kHead + "M32" + program("1234", "25", "SHAFT 1"));
    std::vector<std::string> lines;
    // The last piece has no line break after it, so it is stored before the loop ends: five breaks
    // give six lines.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(MazatrolFileTest, describesEachControlTypeByItsOwnLayout) {
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        std::string expected;
    };
    // Fields a case leaves alone hold '0', hence work number or count "0". With swapped pairs 3412
    // reads as 1234 hex, which is 4660, and 0A00 as 000A, which is 10; as written, 0A00 is 2560.
    // The TFU count 07 takes exactly the seven characters of " X1 Y2 " and keeps the outer blanks,
    // whereas the M32 description is trimmed.
    const Case cases[] = {
        {"M32 parameter file: the second block has the parameter code",
         {Block("3121"), Block("3003"), m32_program()},
         kHead + "M32\r\nParameters"},
        {"the parameter code only counts on the second block",
         {Block("3121"), Block("1000"), Block("3003")},
         kHead + "M32"},
        {"every program start is listed",
         {Block("3121"), m32_program(), Block("1000"), Block("1100").put(15, "0001")},
         kHead + "M32" + program("1234", "25", "SHAFT 1") + program("1", "0", "")},
        {"MRO: 1120 starts a program; its fields are swapped",
         {Block("3180"), Block("1120").put(5, "3412").put(23, "0A00").put_hex_text(27, "NUT")},
         // The count and the description share offset 23: the count's pairs are controls
         // and trimmed away.
         kHead + "MRO" + program("4660", "10", "NUT")},
        {"M32: 1120 is not a program", {Block("3121"), Block("1120")}, kHead + "M32"},
        {"code 0000 is M1U, read low byte first",
         {Block("0000"), Block("1100").put(13, "D204").put(7, "0A00")},
         kHead + "M1U" + program("1234", "10", "")},
        {"swapped 0010 reads 4096",
         {Block("0000"), Block("1100").put(7, "0010")},
         kHead + "M1U" + program("0", "4096", "")},
        {"as written 0A00 reads 2560",
         {Block("3121"), Block("1100").put(7, "0A00")},
         kHead + "M32" + program("0", "2560", "")},
        {"lower-case hex is no number",
         {Block("3121"), Block("1100").put(7, "0a00").put(15, "04d2")},
         kHead + "M32" + program("0", "0", "")},
        {"a pair that is not hex is left out of the description",
         {Block("3121"),
          Block("1100").put_hex_text(23, "SH").put(27, "ZZ").put_hex_text(29, "AFT")},
         kHead + "M32" + program("0", "0", "SHAFT")},
        {"T2 by its code",
         {Block("3100"), Block("1100").put(9, "0100").put(17, "0200").put_hex_text(63, "PIN")},
         kHead + "T2" + program("1", "2", "PIN")},
        {"M+: description from 27 over 44",
         {Block("3122"), Block("1100").put(19, "0010").put_hex_text(27, "BRACKET LEFT HAND 22")},
         kHead + "M+" + program("16", "0", "BRACKET LEFT HAND 22")},
        {"TFU: a counted text, as it is",
         {Block("3117"),
          Block("1100").put(16, "0012345").put(7, "0003").put(27, "07").put(29, " X1 Y2 ")},
         kHead + "TFU" + program("74565", "3", " X1 Y2 ")},
        {"TFU: a count that is not hex gives no text",
         {Block("3117"), Block("1100").put(27, "G7").put(29, "TEXT")},
         kHead + "TFU" + program("0", "0", "")},
        {"an unknown first block names no control and ends the description",
         {Block("9999"), m32_program()},
         kHead + "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(join(c.blocks)), c.expected);
    }
}

TEST_F(MazatrolFileTest, aTfuTextLongerThanTheBlockStopsAtItsEnd) {
    // The count FF asks for 255 characters, but only 104 follow offset 29 in a block of 133. The
    // expected text is therefore ABC, the '0' filler and the closing EOT.
    const std::string block = Block("1100").put(27, "FF").put(29, "ABC");
    EXPECT_EQ(describe(join({Block("3117"), block})),
              kHead + "TFU" + program("0", "0", block.substr(29)));
}

TEST_F(MazatrolFileTest, aFileThatEndsInsideABlockDescribesWhatIsThere) {
    const std::string whole = m32_program();
    struct Case {
        std::size_t kept;
        std::string expected;
    };
    // The work number fills offsets 15 to 18, so 20 characters hold it whole and 17 only half.
    // From offset 23 on, 27 characters keep two pairs, both blanks that are trimmed away, and 33
    // keep five: two blanks and SHA.
    const Case cases[] = {
        // The fields are there, the description is not.
        {20, kHead + "M32" + program("1234", "25", "")},
        // Cut inside the work number: missing characters are no hex digits.
        {17, kHead + "M32" + program("0", "25", "")},
        // Cut inside the description.
        {27, kHead + "M32" + program("1234", "25", "")},
        {33, kHead + "M32" + program("1234", "25", "SHA")},
        // Too short to hold a block code.
        {3, kHead + "M32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(describe(std::string(Block("3121")) + whole.substr(0, c.kept)), c.expected);
    }
    // A first block cut short still names the control.
    EXPECT_EQ(describe("\x02"
                       "3121"),
              kHead + "M32");
}

// An empty path gives an empty description, not an error. STX must be the very first byte: one
// blank before it is enough to make the file no Mazatrol file.
TEST_F(MazatrolFileTest, whatIsNoMazatrolFileHasNoDescription) {
    EXPECT_EQ(describe_mazatrol_file(""), "");
    EXPECT_EQ(describe(""), "");
    EXPECT_EQ(describe("%\r\nO1000\r\nG0X0\r\n%\r\n"), "");
    EXPECT_EQ(describe(" " + std::string(Block("3121"))), "");
}

TEST_F(MazatrolFileTest, aFileThatCannotBeOpenedRaisesTheSystemsError) {
    const std::string missing = dir.file("gone.maz").string();
    try {
        describe_mazatrol_file(missing);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // A folder does exist, so this covers a path that is there but cannot be read as a file.
    EXPECT_THROW(describe_mazatrol_file(dir.folder()), FileError);
}

TEST(MazatrolControlTypes, theFirstMatchingRowWins) {
    struct Case {
        const char* code;
        const char* name;  // nullptr: no row
    };
    const Case cases[] = {
        {"3121", "M32"}, {"3122", "M+"},    {"0000", "M1U"}, {"3111", "T32"},
        {"3115", "T+"},  {"3117", "TFU"},   {"3123", "MFU"}, {"3100", "T2"},
        {"3180", "MRO"}, {"9999", nullptr}, {"31", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The lookup takes the block's beginning, STX included; "31" shows that part of a code
        // matches no row.
        const MazatrolControlType* row = find_control_type(std::string(1, kStx) + c.code);
        if (c.name) {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->name, c.name);
        } else {
            EXPECT_EQ(row, nullptr);
        }
    }
}

TEST(MazatrolHexFields, readAsTheRowWritesThem) {
    // Rows are taken by position, so reordering the table would change which digit order the cases
    // below try.
    const MazatrolControlType& as_written = kMazatrolTypes[0];
    const MazatrolControlType& swapped = kMazatrolTypes[2];
    struct Case {
        std::string block;
        int offset;
        int length;
        const MazatrolControlType& row;
        const char* value;
    };
    // Swapped, 0100 becomes 0001 and gives 1; as written it is 256. The seven digits 00FFFFF give
    // 1048575, their value in written order, even on the swapped row. A field that is cut short or
    // holds a blank or a small letter reads "0", not the digits before the fault.
    const Case cases[] = {
        {"0100", 0, 4, swapped, "1"},          {"0100", 0, 4, as_written, "256"},
        {"xxFFFF", 2, 4, swapped, "65535"},    {"0000", 0, 4, swapped, "0"},
        {"00FFFFF", 0, 7, swapped, "1048575"}, {"012", 0, 4, as_written, "0"},
        {"01 2", 0, 4, as_written, "0"},       {"00ff", 0, 4, as_written, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(read_hex_number(c.block, c.offset, c.length, c.row), c.value);
    }
    EXPECT_TRUE(is_hex_text(""));
    EXPECT_TRUE(is_hex_text("0123456789ABCDEF"));
    EXPECT_FALSE(is_hex_text("abcdef"));
    EXPECT_FALSE(is_hex_text("0G"));
}

}  // namespace
}  // namespace perfora
