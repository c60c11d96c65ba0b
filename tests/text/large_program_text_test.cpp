/*
 * Holds the read-only view of a large program to what TextBuffer gives for the same file:
 * encoding, line count, lines and the lines a find stops at must agree. The helpers build contents
 * whose line ends fall right where a read of the file stops. open_large_program() returns while
 * its index may still be growing, so a test waits for the index before it compares a whole file,
 * or reads along while the count rises. Further tests read through second readers after the file
 * was replaced or written, and check that edits throw.
 */
#include "text/large_program_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/temp_dir.h"
#include "text/text_buffer.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// Pads with 40-byte LF lines so that byte `at` of the result is the CR of the line end given.
std::string cr_at(std::size_t at, const std::string& after_cr, std::string prefix = {}) {
    // The prefix counts towards `at`, so it must not be longer than that, or the subtraction below
    // would wrap round.
    std::string text = std::move(prefix);
    while (text.size() + 41 < at) text += std::string(40, 'X') + "\n";
    // For at = 262143 and no prefix the loop stops after 6393 lines, 262113 bytes; 30 more put the
    // CR on byte 262143, the last one of the first 256 KiB, and what follows it into the next.
    text += std::string(at - text.size(), 'Y');
    text += "\r" + after_cr;
    return text;
}

// Gives the same text for the same seed on each run. Each round adds exactly one line: a lone CR
// is followed by the N of the next, so it cannot join with an LF.
std::string many_lines(int count, unsigned seed) {
    std::mt19937 random(seed);
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (int n = 1; n <= count; ++n) {
        text += "N" + std::to_string(n) + std::string(random() % 70, 'G');
        // 0xE9 opens a three-byte UTF-8 sequence that the line end cuts short, so a text with
        // these two bytes is not valid UTF-8. About one line in fifty has them.
        if (random() % 50 == 0) text += "\xE9\x80";
        text += ends[random() % 3];
    }
    return text;
}

struct TextCase {
    const char* name;
    std::string content;
};

// (1 << 20) - 1 is the last byte of the first MiB, so an LF after that CR comes with the next
// read, and the two must still count as one line end. Contents with a NUL are given with their
// length, since a plain literal would stop there.
std::vector<TextCase> text_cases() {
    return {
        {"empty", ""},
        {"crlf", "G1\r\nG2\r\n"},
        {"no final end", "G1\nG2"},
        {"lone CRs", "G1\rG2\r"},
        {"mixed", "A\r\nB\nC\rD\r\r\nE\n\nF"},
        {"only empty lines", "\n\n\n"},
        {"one CR", "\r"},
        {"Windows-1252 high bytes", "\x80\x81\x8D\xC4\xFF\n\xA0"},
        {"NUL bytes", std::string("A\0B\n\0", 5)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\x84\r\nB"},
        {"only the mark", "\xEF\xBB\xBF"},
        {"CR LF across the index's read", cr_at((1 << 20) - 1, "\nZ\n")},
        {"lone CR at the index's read", cr_at((1 << 20) - 1, "Z\n")},
        {"CR LF across a cursor window", cr_at((256 << 10) - 1, "\nZ")},
        {"CR at the end after a window", cr_at((256 << 10) - 1, "")},
        {"CR LF across the index's read after the mark", cr_at((1 << 20) - 1, "\n", "\xEF\xBB\xBF")},
        {"CR LF across the loader's read", cr_at((4 << 20) - 1, "\nZ\n")},
        {"lone CR at the loader's read", cr_at((4 << 20) - 1, "Z")},
        {"many lines", many_lines(3000, 7)},
        {"a line longer than a window", "A\n" + std::string(700000, 'L') + "\r\nB"},
    };
}

TEST(LargeProgramText, givesTheLinesTheEditorWouldGive) {
    TempDir dir;
    for (const auto& c : text_cases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file("p.nc");
        write_file(path, c.content);
        TextBuffer expected;
        expected.load_file(path.string());
        const auto program = open_large_program(path.string());
        program->wait_for_index();
        ASSERT_TRUE(program->index_complete());
        EXPECT_EQ(program->index_progress(), 1.0);
        EXPECT_EQ(program->size_bytes(), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(program->encoding(), expected.encoding());
        ASSERT_EQ(program->line_count(), expected.line_count());
        for (int n = 1; n <= expected.line_count(); ++n) {
            ASSERT_EQ(program->line(n), expected.line(n)) << "line " << n;
        }
        // Backwards and at random, as the view jumps about: every line still the same.
        std::mt19937 random(1);
        // The check on the count keeps an empty program from a division by zero in the remainder
        // below.
        for (int k = 0; k < 200 && expected.line_count() > 0; ++k) {
            const int n = 1 + static_cast<int>(random() % expected.line_count());
            ASSERT_EQ(program->line(n), expected.line(n)) << "line " << n;
        }
        for (int n = expected.line_count(); n >= 1; n -= 7) {
            ASSERT_EQ(program->line(n), expected.line(n)) << "line " << n;
        }
        EXPECT_EQ(program->line(0), "");
        EXPECT_EQ(program->line(expected.line_count() + 1), "");
    }
}

TEST(LargeProgramText, readsLinesWhileTheIndexGrows) {
    TempDir dir;
    const std::string content = many_lines(400000, 3);
    const auto path = dir.file("big.nc");
    write_file(path, content);
    TextBuffer expected;
    expected.load_file(path.string());
    const auto program = open_large_program(path.string());
    // The first line is there as soon as the index has passed it.
    program->wait_for_line(1);
    EXPECT_EQ(program->line(1), expected.line(1));
    int seen = 0;
    while (!program->index_complete()) {
        // The count is taken once, because it may rise between two calls. A line that is counted
        // must already read as it will at the end, its last character included.
        const int now = program->line_count();
        ASSERT_GE(now, seen);
        seen = now;
        if (now > 0) ASSERT_EQ(program->line(now), expected.line(now));
    }
    EXPECT_EQ(program->line_count(), expected.line_count());
}

// A thread that reads every line (the restart window's) does so through a second reader of
// the same open file, while the view reads its own.
TEST(LargeProgramText, aSecondReaderReadsTheFileTheFirstOpenedAndTellsWhenItWasWritten) {
    TempDir dir;
    const auto path = dir.file("p.nc");
    write_file(path, many_lines(400000, 11));
    TextBuffer expected;
    expected.load_file(path.string());
    const auto first = open_large_program(path.string());
    // Opened while the first one may still be indexing, and once its index is complete, which
    // the second one then starts with.
    const auto early = first->open_again();
    first->wait_for_index();
    const auto late = first->open_again();
    EXPECT_TRUE(late->index_complete());
    early->wait_for_index();
    for (const auto* reader : {early.get(), late.get()}) {
        ASSERT_EQ(reader->line_count(), expected.line_count());
        // Every 97th line is enough of a sample; the last line, which the step may miss, is read
        // below.
        for (int n = 1; n <= expected.line_count(); n += 97)
            ASSERT_EQ(reader->line(n), expected.line(n));
        EXPECT_EQ(reader->line(expected.line_count()), expected.line(expected.line_count()));
        EXPECT_FALSE(reader->changed_since_opened());
    }

    // Another file renamed over it: a reader opened again still reads the one the view shows.
    write_file(dir.file("new.nc"), "T9 M6\r\n");
    // The path now leads to the new one-line file, while the old one lives on through the open
    // reader. If open_again() went by the path, the line count below would be 1.
    std::filesystem::rename(dir.file("new.nc"), path);
    const auto after_rename = first->open_again();
    after_rename->wait_for_index();
    EXPECT_EQ(after_rename->line_count(), expected.line_count());
    EXPECT_EQ(after_rename->line(2), expected.line(2));
    EXPECT_FALSE(after_rename->changed_since_opened());

    // Written in place: the first reader and every second one say so, one opened after the
    // write too, since what counts is what the first one counted.
    const auto other = dir.file("q.nc");
    write_file(other, "G1\r\nG2\r\n");
    const auto shown = open_large_program(other.string());
    const auto before_write = shown->open_again();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the line is in the file before the next reader opens.
    std::ofstream(other, std::ios::app) << "M30\r\n";
    const auto after_write = shown->open_again();
    for (const auto* reader : {shown.get(), before_write.get(), after_write.get()})
        EXPECT_TRUE(reader->changed_since_opened());
}

TEST(LargeProgramText, refusesEditingAndUtf16) {
    TempDir dir;
    const auto path = dir.file("p.nc");
    write_file(path, "G1\nG2\n");
    const auto program = open_large_program(path.string());
    // The error text gives the line count, so the index has to be complete for "2 lines" to be
    // certain.
    program->wait_for_index();
    const std::vector<std::function<void()>> edits = {
        [&] { program->replace_line(1, "X"); },  [&] { program->insert_line(1, "X"); },
        [&] { program->delete_line(1); },         [&] { program->append_lines({"X"}); },
        [&] { program->clear(); },                [&] { program->load_file(path.string()); },
        [&] { program->save_file(dir.file("out.nc").string()); },
    };
    for (const auto& edit : edits) {
        try {
            edit();
            ADD_FAILURE() << "an edit went through";
        } catch (const ReadOnlyProgramError& e) {
            EXPECT_NE(std::string(e.what()).find("read-only: 2 lines, 6 bytes"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(program->line(1), "G1");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.nc")));
    // This rewrites the file `program` was opened on, so what is asked of `program` comes before
    // it. The length 4 keeps the NULs after G.
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
        write_file(path, std::string(mark) + std::string("G\0\n\0", 4));
        EXPECT_THROW(open_large_program(path.string()), ReadOnlyProgramError);
    }
    EXPECT_THROW(open_large_program(dir.file("missing.nc").string()), FileError);
    EXPECT_THROW(open_large_program(dir.folder()), FileError);
}

// The matches a plain scan of the editor's lines finds: the reference for the fast find.
int reference_find(const TextBuffer& text, int from, const std::string& needle,
                   const std::function<bool(std::string_view)>& matches, bool forward) {
    // Folds just A to Z, on both sides; other bytes must match as they are.
    const auto holds = [&](const std::string& line) {
        std::string l = line, n = needle;
        for (auto* s : {&l, &n})
            std::transform(s->begin(), s->end(), s->begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        return l.find(n) != std::string::npos;
    };
    // The line `from` itself is not searched: forward starts at from + 1, back at from - 1. So 0
    // takes in the whole text going forward, and line_count() + 1 going back. Values further out
    // are clamped to these.
    if (forward) {
        for (int n = std::max(from, 0) + 1; n <= text.line_count(); ++n)
            if (holds(text.line(n)) && matches(text.line(n))) return n;
    } else {
        for (int n = std::min(from, text.line_count() + 1) - 1; n >= 1; --n)
            if (holds(text.line(n)) && matches(text.line(n))) return n;
    }
    return 0;
}

TEST(LargeProgramText, findsTheLinesAPlainScanFinds) {
    TempDir dir;
    // More lines than one span of the find holds, with rare words near both ends.
    std::string content = "(FIRST T5)\r\n" + many_lines(300000, 11);
    content += "n7 t50 M06\nN8 T5 M06\r\nmt5\rlast T5";
    const auto path = dir.file("find.nc");
    write_file(path, content);
    TextBuffer text;
    text.load_file(path.string());
    const auto program = open_large_program(path.string());
    const auto any = [](std::string_view) { return true; };
    // Only "T5" that no digit follows: the caller's rule, here a simple one of its kind.
    const auto word = [](std::string_view line) {
        // A hit with a digit after it is stepped over and the search goes on, so T50 does not
        // match but T5 at the end of a line does. Unlike the find itself, this wants a capital T.
        for (std::size_t at = 0; (at = line.find("T5", at)) != std::string_view::npos; ++at) {
            if (at + 2 == line.size() || !std::isdigit(static_cast<unsigned char>(line[at + 2])))
                return true;
        }
        return false;
    };
    const int last = text.line_count();
    struct Case {
        int from;
        std::string needle;
        bool forward;
        bool use_word;
    };
    const Case cases[] = {
        {0, "t5", true, false},      {1, "t5", true, false},       {1, "T5", true, true},
        {last, "t5", false, false},  {last + 1, "t5", false, true}, {last - 3, "T5", false, true},
        {150000, "N150001G", true, false}, {150000, "N149999G", false, false},
        {0, "\xC3\xA9", true, false}, {200000, "\xC3\xA9", false, false},
        {0, "absent", true, false},  {last, "absent", false, false}, {0, "", true, false},
        {last, "first", false, false},
    };
    std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle + " from " + std::to_string(c.from) + (c.forward ? " on" : " back"));
        const std::function<bool(std::string_view)> matches =
            c.use_word ? std::function<bool(std::string_view)>(word) : any;
        // The plain scan would find an empty needle on any line, while find() is held to 0 for it.
        const int expected = c.needle.empty() ? 0 : reference_find(text, c.from, c.needle, matches, c.forward);
        double reported = -1;
        EXPECT_EQ(program->find(c.from, c.needle, matches, c.forward, stop,
                                [&](double share) {
                                    EXPECT_GE(share, reported);
                                    reported = share;
                                }),
                  expected);
    }
    // A stopped find finds nothing.
    stop = true;
    EXPECT_EQ(program->find(0, "last", any, true, stop, {}), 0);
}

}  // namespace
}  // namespace perfora
