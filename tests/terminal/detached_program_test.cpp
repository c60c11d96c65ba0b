// The program a reading on its own thread works on: a copy of the editor's text, or a large
// program's file through a second reader, with the same lines as the window's.
#include "terminal/detached_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/large_program.h"
#include "text/text_buffer.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// Compares the lines a detached program hands out with those of an editor holding the same text,
// which serves as the reference. The tests build a program from the editor's text or from a second
// reader of a large file, call prepare() with a stop flag and an optional listener, and only then
// ask for its lines. prepare() returns false when it was stopped, so its result is checked before
// the lines are used. problem() is asked separately, and tells whether the source still matches.
void expect_same_lines(const ProgramLines& lines, const EditorText& editor) {
    ASSERT_EQ(lines.count, editor.line_count());
    for (int n = 1; n <= editor.line_count(); ++n)
        ASSERT_EQ(lines.line(n), editor.line(n)) << n;
    // Numbers just outside 1 to count give an empty line rather than an error.
    EXPECT_EQ(lines.line(0), "");
    EXPECT_EQ(lines.line(editor.line_count() + 1), "");
}

TEST(DetachedProgram, aCopyOfTheEditorsTextHasItsLines) {
    std::vector<std::string> many;
    for (int n = 1; n <= 140000; ++n)
        many.push_back(n % 9 ? "G1 X" + std::to_string(n) : "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"", ""},
        {"G1 X1"},
        {"G1 X1", ""},
        {"", "T1 M6 (\xC3\x84)", "", "M30"},
        {"a lone \r or \n stays inside its line", "B"},
        many,
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(lines.size() == 0 ? std::string("no lines") : lines[0]);
        TextBuffer editor;
        editor.append_lines(lines);
        // The count goes in with the text, both from the same editor, so cases such as no lines
        // and one empty line are held to the editor's own count.
        const auto program = DetachedProgram::of_text(editor.text(), editor.line_count());
        std::atomic<bool> stop{false};
        ASSERT_TRUE(program->prepare(stop, {}));
        expect_same_lines(program->lines(), editor);
        EXPECT_EQ(program->problem(), "");
    }
}

TEST(DetachedProgram, aStopIsHeardWhileTheLinesAreCounted) {
    TextBuffer editor;
    editor.append_lines(std::vector<std::string>(200000, "G1 X1 Y1"));
    std::vector<double> heard;
    const auto tell = [&heard](double share) { heard.push_back(share); };

    const auto program = DetachedProgram::of_text(editor.text(), editor.line_count());
    std::atomic<bool> stop{true};
    // The stop is set before the call, so prepare() gives up before it has told any share.
    EXPECT_FALSE(program->prepare(stop, tell));
    EXPECT_TRUE(heard.empty());

    stop = false;
    // The same program is prepared again after the stop: a stopped prepare() must leave it fit for
    // another try.
    ASSERT_TRUE(program->prepare(stop, tell));
    // The shares may repeat but never fall, start above 0 and end at exactly 1.0, with at least
    // three of them for 200000 lines.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_GT(heard.front(), 0.0);
    EXPECT_EQ(heard.back(), 1.0);
    expect_same_lines(program->lines(), editor);
}

TEST(DetachedProgram, aLargeProgramsSecondReaderSaysWhenTheFileWasWrittenSince) {
    TempDir dir;
    const auto path = dir.file("big.nc");
    std::string content;
    for (int n = 1; n <= 3000; ++n)
        content += "N" + std::to_string(n) + " G1 X1\r\n";
    write_file(path, content);
    const auto shown = open_large_program(path.string());
    TextBuffer editor;
    editor.load_file(path.string());

    const auto program = DetachedProgram::of_large_program(shown->open_again());
    std::atomic<bool> stop{false};
    ASSERT_TRUE(program->prepare(stop, {}));
    expect_same_lines(program->lines(), editor);
    EXPECT_EQ(program->problem(), "");

    // The five bytes are added after prepare() and after problem() was empty, so the second answer
    // has to come from the file as it is now, not from one kept earlier.
    std::ofstream(path, std::ios::app) << "M30\r\n";
    EXPECT_EQ(program->problem(),
              "The program's file was written since it was opened: load it again");
}

}  // namespace
}  // namespace perfora
