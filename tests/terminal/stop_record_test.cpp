// The kept stop line: its file round trip, and reads of records that are damaged, foreign or
// planted, none of which may ever lead a resume into the wrong program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "terminal/stop_record.h"
#include "text/path_util.h"
#include "text/text_buffer.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Builds a record that agrees with itself and with the program: stamp and hash are taken from the
// real file and editor, and the last line sent is the one before the cut. The cut has to be a line
// of the editor, counted from 1.
StopRecord sample_record(const std::string& file, const TextBuffer& editor, int cut) {
    StopRecord r;
    // Goes into the file as it stands, "format=Mill = 5 axis [old]", so a reader has to split at
    // the first '=' and leave the later one in the value.
    r.format = "Mill = 5 axis [old]";
    r.file = file;
    r.stamp = file_stamp(file);
    r.line_count = editor.line_count();
    r.last_sent = cut - 1;
    r.cut_line = cut;
    r.cut_text = editor.line(cut);
    r.window_hash = text_window_hash(editor, cut);
    r.result = "Serial Port Lost: Comm 1 at line 3";
    r.time_s = 1'766'240'000;
    return r;
}

class StopRecordTest : public ::testing::Test {
  protected:
    StopRecordTest() {
        program = dir.file("O100.NC").string();
        write_file(program, "%\r\nO100 (50% STEP)\r\nG1X1.\r\nG1X2.\r\nM30\r\n%\r\n");
        editor.load_file(program);
    }
    TempDir dir;
    std::string program;
    TextBuffer editor;
};

TEST_F(StopRecordTest, aRecordComesBackAsItWasWrittenWithOrWithoutASetUp) {
    StopRecord plain = sample_record(program, editor, 2);
    StopRecord with_setup = plain;
    with_setup.setup_line = 4;
    with_setup.setup_block = "G21 G17 G90\nG54\r\nT5 M06 (100% = 12MM)\n";
    // Texts with the file's own separators in them: '=', '%', line ends and a tab.
    StopRecord awkward = plain;
    awkward.cut_text = "key=value %41\tend\r";
    awkward.file.clear();
    awkward.stamp = {};
    StopRecord with_sent = sample_record(program, editor, 4);
    with_sent.sent_before = {{3, "G1X1. (A=1 %)"}, {2, "O100 (50% STEP)"}, {1, ""}};
    for (const StopRecord* r : {&plain, &with_setup, &awkward, &with_sent}) {
        SCOPED_TRACE(r->cut_text);
        write_stop_record(dir.folder(), *r);
        const auto back = read_stop_record(dir.folder(), r->format);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, *r);
        // No temporary file is left beside it.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 2);
    }
    clear_stop_record(dir.folder(), plain.format);
    EXPECT_FALSE(read_stop_record(dir.folder(), plain.format).has_value());
    clear_stop_record(dir.folder(), plain.format);  // nothing there: no error either
}

TEST_F(StopRecordTest, aDamagedOrForeignRecordIsIgnored) {
    StopRecord good = sample_record(program, editor, 3);
    good.result = "Held (50% STEP)";
    const std::string text = stop_record_text(good);
    ASSERT_TRUE(parse_stop_record(text).has_value());
    // Changes the first match only. A pattern that is not in the text is reported by name, as the
    // case would otherwise run on an undamaged record.
    const auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string out = text;
        const std::size_t at = out.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) out.replace(at, from.size(), to);
        return out;
    };
    // Each text breaks one rule of the good record, which has lines=6, cut_line=3 and last_sent=2.
    // "Cut short" loses just the final line end, so a record without it counts as incomplete. The
    // oversized one is filled up under an unknown key, which is accepted in a small record, so its
    // size is what gets it refused.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another program's file", "[Tapehouse]\nLastMachine=Mill\n"},
        {"another version", replaced("stop line 1", "stop line 2")},
        {"cut short", text.substr(0, text.size() - 1)},
        {"cut in the middle", text.substr(0, text.size() / 2)},
        {"a field missing", replaced("cut_line=3\n", "")},
        {"a field twice", text + "cut_line=1\n"},
        {"a line without a key", text + "=5\n"},
        {"a line without '='", text + "cut_line\n"},
        {"a number with rubbish", replaced("cut_line=3", "cut_line=3x")},
        {"a number too big", replaced("cut_line=3", "cut_line=99999999999999999999")},
        {"a negative line", replaced("cut_line=3", "cut_line=-3")},
        {"cut beyond the program", replaced("cut_line=3", "cut_line=7")},
        {"cut line zero", replaced("cut_line=3", "cut_line=0")},
        {"last sent after the cut", replaced("last_sent=2", "last_sent=3")},
        {"no lines", replaced("lines=6", "lines=0")},
        {"a broken escape", replaced("(50%25 STEP)", "(50%2")},
        {"an escape that is no hex", replaced("(50%25 STEP)", "(50%G5 STEP)")},
        {"a short hash", replaced("window=", "window=0")},
        {"a relative file", replaced("file=/", "file=")},
        {"an empty format", replaced("format=Mill = 5 axis [old]\n", "format=\n")},
        {"a set-up without its line", text + "setup_block=G54\n"},
        {"a set-up line beyond the program", text + "setup_line=9\nsetup_block=G54\n"},
        {"too large", text + "note=" + std::string(kStopRecordMaxBytes, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse_stop_record(c.text).has_value());
        // Written past write_stop_record, which takes a record and could not produce these texts.
        // The reader has to refuse them from disk just as the parser does from memory.
        write_file(stop_record_path(dir.folder(), good.format), c.text);
        EXPECT_FALSE(read_stop_record(dir.folder(), good.format).has_value());
    }
    // A key of a later version is no reason to lose the stop line.
    EXPECT_TRUE(parse_stop_record(text + "spindle=S1200\n").has_value());
}

// The lines sent before the cut: each must lie before it, newest first, together within the
// bytes a record lists; a record that says otherwise is not one of ours.
TEST_F(StopRecordTest, linesSentBeforeTheCutOutsideTheirBoundsMakeTheRecordForeign) {
    const StopRecord good = sample_record(program, editor, 4);  // last sent: line 3
    const std::string text = stop_record_text(good);
    const std::string sent = "sent_1=3 G1X1.\nsent_2=2 O100 (50%25 STEP)\n";
    ASSERT_EQ(parse_stop_record(text + sent)->sent_before,
              (std::vector<NumberedLine>{{3, "G1X1."}, {2, "O100 (50% STEP)"}}));
    const std::string full_line(kSentBeforeBytes - 2, 'X');
    EXPECT_EQ(parse_stop_record(text + "sent_1=3 " + full_line + "\n")->sent_before.size(), 1u);
    const struct {
        const char* what;
        std::string lines;
    } cases[] = {
        {"the cut line itself", "sent_1=4 G1X2.\n"},
        {"after the cut", "sent_1=5 M30\n"},
        {"line zero", "sent_1=0 %\n"},
        {"a negative line", "sent_1=-1 %\n"},
        {"oldest first", "sent_1=2 O100\nsent_2=3 G1X1.\n"},
        {"a line twice", "sent_1=3 G1X1.\nsent_2=3 G1X1.\n"},
        {"a gap in the keys", "sent_1=3 G1X1.\nsent_3=2 O100\n"},
        {"no first key", "sent_2=3 G1X1.\n"},
        {"a key that is no number", "sent_1=3 G1X1.\nsent_x=2 O100\n"},
        {"no line number", "sent_1=G1X1.\n"},
        {"a line number with rubbish", "sent_1=3x G1X1.\n"},
        {"more than the bytes listed", "sent_1=3 " + full_line + "X\n"},
        {"more than the bytes in many lines",
         "sent_1=3 " + std::string(kSentBeforeBytes / 2, 'X') + "\nsent_2=2 " +
             std::string(kSentBeforeBytes / 2, 'Y') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse_stop_record(text + c.lines).has_value());
    }
}

// A record as the versions before the lines sent were listed wrote it reads as it did, and
// Resume offers its cut line alone.
TEST_F(StopRecordTest, aRecordWithoutLinesSentBeforeStillReads) {
    const std::string old_text =
        "perfora stop line 1\nformat=Haas VF-2\nfile=/tmp/O1001.nc\nsize=430\n"
        "mtime_ns=1797779074925993300\nlines=32\nlast_sent=7\ncut_line=8\n"
        "cut_text=G43 H01 Z1.0 M08 (50%25)\nwindow=216253a41099e671\nresult=Send Cancelled\n"
        "time=1797779092\n";
    const auto record = parse_stop_record(old_text);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->cut_line, 8);
    EXPECT_EQ(record->cut_text, "G43 H01 Z1.0 M08 (50%)");
    EXPECT_TRUE(record->sent_before.empty());
    EXPECT_EQ(resume_lines(*record), (std::vector<NumberedLine>{{8, "G43 H01 Z1.0 M08 (50%)"}}));
    EXPECT_EQ(stop_record_text(*record), old_text);
}

TEST_F(StopRecordTest, theLinesSentBeforeGoBackAsFarAsTheBytesListed) {
    // Forty lines of 98 characters: 100 bytes each on the wire; blank lines of 2.
    TextBuffer lines;
    std::vector<std::string> texts;
    for (int n = 1; n <= 40; ++n) {
        std::string text = n % 10 == 5 ? "" : "N" + std::to_string(n);
        if (!text.empty()) text.resize(98, 'X');
        texts.push_back(text);
    }
    texts[31 - 1] = "   ";  // blank, yet three bytes and a line end on the wire
    lines.append_lines(texts);
    const auto numbers = [&](int first, int last) {
        std::vector<int> out;
        for (const auto& sent : lines_sent_before(lines, first, last)) {
            EXPECT_EQ(sent.text, lines.line(sent.line));
            out.push_back(sent.line);
        }
        return out;
    };
    // From 30 back to 9: twenty lines of 100 bytes and the blank lines 25 and 15, 2004 bytes;
    // line 8 would pass the 2048.
    EXPECT_EQ(numbers(1, 30), (std::vector<int>{30, 29, 28, 27, 26, 24, 23, 22, 21, 20, 19, 18,
                                                17, 16, 14, 13, 12, 11, 10, 9}));
    EXPECT_EQ(numbers(27, 30), (std::vector<int>{30, 29, 28, 27}));  // the send began at 27
    // Line 31's five bytes leave no room for line 9.
    EXPECT_EQ(numbers(1, 32), (std::vector<int>{32, 30, 29, 28, 27, 26, 24, 23, 22, 21, 20, 19,
                                                18, 17, 16, 14, 13, 12, 11, 10}));
    EXPECT_TRUE(numbers(1, 0).empty());  // the cut in the first line sent
    // A line longer than the bytes listed ends the list before it.
    lines.replace_line(29, std::string(kSentBeforeBytes, 'L'));
    EXPECT_EQ(numbers(1, 30), (std::vector<int>{30}));
}

TEST_F(StopRecordTest, aRecordIsReadOnlyForItsOwnFormatFromARegularFile) {
    StopRecord mill = sample_record(program, editor, 3);
    // Another format's record planted under this format's file name.
    StopRecord lathe = mill;
    // The name inside the record is compared with the format asked for; the file name alone does
    // not decide.
    lathe.format = "Lathe";
    write_file(stop_record_path(dir.folder(), mill.format), stop_record_text(lathe));
    EXPECT_FALSE(read_stop_record(dir.folder(), mill.format).has_value());
    EXPECT_NE(stop_record_path(dir.folder(), "Lathe"), stop_record_path(dir.folder(), "Mill"));
    // Any name makes a plain file in the data folder.
    EXPECT_EQ(folder_part(stop_record_path(dir.folder(), "../../etc/passwd")), dir.folder());

    // A FIFO in the record's place is refused without waiting for a writer.
    const std::string path = stop_record_path(dir.folder(), mill.format);
    // mkfifo fails when the path exists, and the planted Lathe record still lies there.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(read_stop_record(dir.folder(), mill.format).has_value());
}

TEST_F(StopRecordTest, aLinkPlantedInTheRecordsPlaceIsReplacedNotFollowed) {
    const StopRecord record = sample_record(program, editor, 3);
    const std::string path = stop_record_path(dir.folder(), record.format);
    write_file(dir.file("precious.txt"), "keep me\n");
    // A write that opened the path as it is would go through the link and change precious.txt.
    std::filesystem::create_symlink(dir.file("precious.txt"), path);
    write_stop_record(dir.folder(), record);
    EXPECT_EQ(read_file(dir.file("precious.txt")), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // An empty result is unequal to any record, so this also checks that one was read.
    EXPECT_EQ(read_stop_record(dir.folder(), record.format), record);
}

TEST_F(StopRecordTest, aRecordMatchesOnlyTheSameProgramUnderTheSameName) {
    const StopRecord record = sample_record(program, editor, 3);
    ASSERT_TRUE(stop_record_matches(record, record.format, program, editor));
    // The same file named by a path with "." and ".." in it.
    const std::string roundabout = dir.folder() + "./sub/../O100.NC";
    EXPECT_TRUE(stop_record_matches(record, record.format, roundabout, editor));

    EXPECT_FALSE(stop_record_matches(record, "Lathe", program, editor));
    EXPECT_FALSE(stop_record_matches(record, record.format, dir.file("O200.NC"), editor));

    TextBuffer edited;
    edited.load_file(program);
    edited.replace_line(3, "G1X1.5");
    EXPECT_FALSE(stop_record_matches(record, record.format, program, edited));
    TextBuffer edited_near;  // the cut line stays, a line near it changes
    edited_near.load_file(program);
    edited_near.replace_line(5, "M02");
    EXPECT_FALSE(stop_record_matches(record, record.format, program, edited_near));
    TextBuffer longer;
    longer.load_file(program);
    longer.append_lines({"(END)"});
    EXPECT_FALSE(stop_record_matches(record, record.format, program, longer));

    // A line listed before the cut changed, far from it or near.
    StopRecord listing = sample_record(program, editor, 4);
    listing.sent_before = lines_sent_before(editor, 1, 3);
    ASSERT_EQ(listing.sent_before.size(), 3u);
    ASSERT_TRUE(stop_record_matches(listing, listing.format, program, editor));
    TextBuffer edited_listed;
    edited_listed.load_file(program);
    edited_listed.replace_line(2, "O100 (60% STEP)");
    listing.window_hash = text_window_hash(edited_listed, 4);
    EXPECT_FALSE(stop_record_matches(listing, listing.format, program, edited_listed));

    // The file changed on disk since the send: same lines, another size.
    write_file(program, read_file(program) + "\r\n");
    EXPECT_FALSE(stop_record_matches(record, record.format, program, editor));
}

TEST_F(StopRecordTest, theOperatorsTextsNameTheLine) {
    StopRecord record = sample_record(program, editor, 2);
    EXPECT_EQ(stopped_at_text(record), "Stopped at line 2 of 6");
    EXPECT_EQ(resume_question(record), "Resume at line 2: O100 (50% STEP)?");
    // 101 characters, of which the question keeps 58 + 2 = 60. These are 62 bytes in UTF-8, and
    // the break falls between two characters, so none is split.
    record.cut_text = std::string(58, 'X') + "ÄÖÜ" + std::string(40, 'Y');
    EXPECT_EQ(resume_question(record),
              "Resume at line 2: " + std::string(58, 'X') + "ÄÖ...?");
}

}  // namespace
}  // namespace perfora
