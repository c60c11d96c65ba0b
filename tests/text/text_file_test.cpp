/*
 * Checks how program text gets from a file into a TextBuffer and back. The buffer tests cover the
 * line count and the mapping between positions and offsets; the fixture's tests work on files in a
 * temporary folder. Loading finds the encoding and saving uses it again, while line ends are saved
 * as CR LF. A load or save that fails raises FileError.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "text/text_buffer.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(TextBufferOffsets, countEveryLineEndAsTwoCharacters) {
    TextBuffer text;
    // The literal is split after \x84 because a hex escape takes in every hex digit that follows,
    // and B is one.
    text.set_text(
        "G0\r\n\r\n\xC3\x84"
        "B\r\nX");  // "G0", "", "ÄB", "X"
    ASSERT_EQ(text.line_count(), 4);
    struct Case {
        TextPosition position;
        int offset;
    };
    const Case cases[] = {
        {{1, 0}, 0}, {{1, 2}, 2}, {{2, 0}, 4},  {{3, 0}, 6},
        {{3, 1}, 7}, {{3, 2}, 8}, {{4, 0}, 10}, {{4, 1}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(text.offset_of(c.position), c.offset);
        EXPECT_EQ(text.position_of(c.offset), c.position);
    }
    // Offsets on a line end belong to the end of that line.
    EXPECT_EQ(text.position_of(3), (TextPosition{1, 2}));
    text.select(7, 4);
    EXPECT_EQ(text.selected_text(), "B\r\nX");
}

// A line end closes its line and opens none: "A\r\n\r\n" is A and one empty line, while the empty
// text has no line at all.
TEST(TextBufferLines, aFinalLineEndStartsNoLine) {
    const struct {
        const char* text;
        int lines;
    } cases[] = {{"", 0}, {"A", 1}, {"A\r\n", 1}, {"A\r\nB\r\n", 2}, {"\r\n", 1}, {"A\r\n\r\n", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextBuffer text;
        text.set_text(c.text);
        EXPECT_EQ(text.line_count(), c.lines);
    }
}

class TextFileTest : public ::testing::Test {
  protected:
    // Loads the file into a buffer and saves it back as another file.
    std::string round_trip(const std::string& content, TextEncoding expected) {
        write_file(dir.file("in.nc"), content);
        TextBuffer text;
        text.load_file(dir.file("in.nc").string());
        EXPECT_EQ(text.encoding(), expected);
        text.save_file(dir.file("out.nc").string());
        return read_file(dir.file("out.nc"));
    }

    TempDir dir;
};

TEST_F(TextFileTest, programsSaveBackInTheEncodingTheyCameIn) {
    // All 128 bytes from 0x80 up, the five that Windows-1252 leaves undefined among them, must
    // survive the way through the buffer.
    std::string every_high_byte = "(";
    for (int b = 0x80; b <= 0xFF; ++b)
        every_high_byte.push_back(static_cast<char>(b));
    every_high_byte += ")\r\nG0X1\r\n";
    EXPECT_EQ(round_trip(every_high_byte, TextEncoding::kAnsi), every_high_byte);

    const std::string utf8 = "\xEF\xBB\xBF(FR\xC3\x84SEN)\r\nM30\r\n";
    EXPECT_EQ(round_trip(utf8, TextEncoding::kUtf8Bom), utf8);

    // The length is given because a plain C string would end at the first zero byte: a 2-byte mark
    // and 7 units of 2 make 16.
    const std::string utf16le(
        "\xFF\xFE"
        "G\0"
        "1\0"
        "\r\0\n\0"
        "\xC4\0"
        "\r\0\n\0",
        16);
    EXPECT_EQ(round_trip(utf16le, TextEncoding::kUtf16LeBom), utf16le);

    // The zero byte and the 1 stand in separate literals, since \01 would be read as one octal
    // escape.
    const std::string utf16be(
        "\xFE\xFF"
        "\0G"
        "\0"
        "1"
        "\0\r\0\n",
        10);
    EXPECT_EQ(round_trip(utf16be, TextEncoding::kUtf16BeBom), utf16be);
}

TEST_F(TextFileTest, everyLineEndIsSavedAsCrLf) {
    // The last line comes in without a line end and is saved with one.
    EXPECT_EQ(round_trip("%\nO1000\nG0X1", TextEncoding::kAnsi), "%\r\nO1000\r\nG0X1\r\n");
    EXPECT_EQ(round_trip("%\rO1\r\n\r\nM30\n", TextEncoding::kAnsi), "%\r\nO1\r\n\r\nM30\r\n");
}

TEST_F(TextFileTest, ansiTextIsReadAsWindows1252) {
    write_file(dir.file("in.nc"), "(\x80 \xE4)\r\n");
    TextBuffer text;
    text.load_file(dir.file("in.nc").string());
    // The buffer hands out UTF-8: 0x80 is the euro sign, three bytes, and 0xE4 is ä, two.
    EXPECT_EQ(text.line(1), "(\xE2\x82\xAC \xC3\xA4)");
}

TEST_F(TextFileTest, chunkBoundariesDoNotSplitLineEndsOrCharacters) {
    // 4 MB of text puts a CR LF pair and a UTF-16 unit across the reader's chunk boundary.
    std::string content = "\xFF\xFE";
    std::string expected;
    const std::string line_units("A\0\r\0\n\0", 6);
    while (content.size() < (4u << 20) + 64) {
        content += line_units;
        expected += "A\r\n";
    }
    write_file(dir.file("big.nc"), content);
    std::string read;
    // The chunks arrive as UTF-8 without the byte order mark, so expected has none.
    read_text_file(dir.file("big.nc").string(), false,
                   [&read](std::string_view chunk) { read.append(chunk); });
    EXPECT_EQ(read, expected);
}

TEST_F(TextFileTest, failedSaveLeavesTheOldFileAndNoTemporaryFile) {
    write_file(dir.file("keep.nc"), "OLD\r\n");
    TextBuffer text;
    text.set_text("NEW");
    EXPECT_THROW(text.save_file(dir.file("missing/x.nc").string()), FileError);
    // A directory where the file should go: the rename fails, the directory stays.
    std::filesystem::create_directory(dir.file("taken.nc"));
    try {
        text.save_file(dir.file("taken.nc").string());
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("taken.nc"), std::string::npos);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order. Just these two names means that neither failed save
    // left a temporary file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.nc", "taken.nc"}));
    EXPECT_EQ(read_file(dir.file("keep.nc")), "OLD\r\n");
}

TEST_F(TextFileTest, missingFileRaisesTheSystemsError) {
    TextBuffer text;
    text.set_text("KEEP");
    try {
        text.load_file(dir.file("nowhere.nc").string());
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.file("nowhere.nc").string() +
                                             "\". No such file or directory");
    }
    // The failed load leaves the text set before it in place.
    EXPECT_EQ(text.line(1), "KEEP");
}

TEST_F(TextFileTest, aNewFileTakesTheProcessMaskAndAReplacedOneKeepsItsMode) {
    // umask can be read only by setting it. The mask belongs to the whole process, so the old one
    // is kept to be put back at the end.
    const mode_t before = ::umask(0);
    struct Case {
        mode_t mask;
        mode_t mode;
    };
    // A new file gets 0666 less the bits of the mask: 022 gives 0644, 077 gives 0600.
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        SCOPED_TRACE(c.mask);
        ::umask(c.mask);
        const std::string path = dir.file("new-" + std::to_string(c.mask) + ".nc").string();
        write_file_atomically(path, "G0\r\n");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask 07777 drops the file type, which st_mode holds beside the permissions.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        // A second save replaces the file and keeps the mode it has, whatever the mask.
        ::chmod(path.c_str(), 0640);
        ::umask(0);
        // With a mask of 0 a file made anew would have 0666, so 0640 must come from the one
        // replaced.
        write_file_atomically(path, "G1\r\n");
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    ::umask(before);
}

}  // namespace
}  // namespace perfora
