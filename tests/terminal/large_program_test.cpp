// Programs above LargeProgramMB in the core: opened from their file, sent from it, read by
// scripts, and the ways back to the normal editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "serial/transfer_journal.h"

#include "script/script_host.h"
#include "support/transfer_fixture.h"
#include "text/large_program.h"
#include "text/program_text.h"

namespace perfora {
namespace {

using testing::write_file;

// Drives the terminal with programs larger than its threshold: loading, sending, scripts, refused
// edits and the return to the normal editor. start_large rebuilds the terminal on a fresh dnc.ini,
// with the fixture's editor wrapped in a ProgramText and this surface recording each
// show_large_program call, where a null pointer means that the large view has ended. program_file
// writes a numbered program and keeps the same text in content, against which the tests compare
// the wire and the line counts. The threshold is read from dnc.ini, so start_large has to come
// before the load.
class LargeSurface : public testing::RecordingSurface {
  public:
    void show_large_program(LargeProgram* program) override { shown.push_back(program); }
    std::vector<LargeProgram*> shown;
};

class LargeProgramTest : public testing::TransferFixture {
  protected:
    // The core as the front ends build it: their editor inside a ProgramText.
    Terminal& start_large(const std::string& tapehouse, const std::string& format = "") {
        write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nLastMachine=Mill\n" + tapehouse + "\n[Mill]\nWaitForSignal=0\n" + format);
        // Dropping the old terminal first matters on a second call in one test: otherwise the new
        // one would be built while the old one still existed on the same surface, program, port
        // and loop.
        terminal.reset();
        terminal = std::make_unique<Terminal>(environment(), shown, program, port, loop);
        terminal->start_up();
        terminal->apply_last_format();
        terminal->window_shown();
        loop.advance(10);
        // Leaves the wire empty after start-up, so that a test can compare it whole with the
        // program sent.
        port.wire.clear();
        return *terminal;
    }

    // A program of at least `bytes`, its lines numbered.
    std::string program_file(std::size_t bytes, const std::string& name = "big.nc") {
        std::string text = "%\r\n";
        for (int n = 1; text.size() < bytes; ++n)
            text += "N" + std::to_string(n) + " G01 X1.5 Y-2 Z0.1 F300\r\n";
        text += "M30\r\n";
        write_file(dir.file(name), text);
        content = text;
        return dir.file(name).string();
    }

    LargeSurface shown;
    ProgramText program{editor};
    std::string content;
};

TEST_F(LargeProgramTest, theThresholdComesFromDncIniAndHostileValuesLeaveTheDefault) {
    const struct {
        const char* value;
        std::int64_t mb;
    } cases[] = {{"1", 1},        {"200", 200}, {"0", 64},   {"-5", 64},  {"1.5", 64},
                 {"12abc", 64},   {"", 64},     {"8 MB", 64},  {"99999999999999999999", 64},
                 {"2000000", 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Terminal& t = start_large(std::string("LargeProgramMB=") + c.value);
        EXPECT_EQ(t.files().large_program_threshold(), c.mb << 20);
    }
    Terminal& t = start_large("");
    EXPECT_EQ(t.files().large_program_threshold(), std::int64_t{64} << 20);
}

TEST_F(LargeProgramTest, aProgramAboveTheThresholdOpensFromItsFileAndEveryWayBackEndsIt) {
    Terminal& t = start_large("LargeProgramMB=1");
    const std::string small = dir.file("small.nc").string();
    write_file(small, "G1\r\nG2\r\n");
    const std::string big = program_file(3 << 20);

    t.files().load_program(small);
    EXPECT_TRUE(shown.shown.empty());
    EXPECT_EQ(t.files().large_program(), nullptr);

    // A way back: another program loaded, Clear, a receive.
    const std::vector<std::pair<const char*, std::function<void()>>> ways_back = {
        {"a small program loaded", [&] { t.files().load_program(small); }},
        {"Clear", [&] { t.files().clear_button(); }},
        {"Receive", [&] { t.transfers().receive(); }},
    };
    for (const auto& [name, back] : ways_back) {
        SCOPED_TRACE(name);
        shown.shown.clear();
        t.files().load_program(big);
        ASSERT_EQ(shown.shown.size(), 1u);
        ASSERT_NE(shown.shown[0], nullptr);
        EXPECT_EQ(t.files().large_program(), shown.shown[0]);
        EXPECT_EQ(t.files().current_file(), big);
        EXPECT_EQ(t.editor().line(1), "%");
        EXPECT_EQ(t.editor().line(3), "N2 G01 X1.5 Y-2 Z0.1 F300");
        EXPECT_TRUE(t.editor().is_read_only());
        back();
        ASSERT_EQ(shown.shown.size(), 2u);
        EXPECT_EQ(shown.shown[1], nullptr);
        EXPECT_EQ(t.files().large_program(), nullptr);
        EXPECT_FALSE(t.editor().is_read_only() && std::string(name) != "Receive");
    }
    // The receive goes into the normal editor.
    t.files().add_editor_line("RECEIVED");
    EXPECT_EQ(editor.line(editor.line_count()), "RECEIVED");
}

TEST_F(LargeProgramTest, aBinaryFileOpenedAsALargeProgramIsToldOfFromItsBeginning) {
    Terminal& t = start_large("LargeProgramMB=1");
    program_file(3 << 20);
    const std::string clean = content;
    struct Case {
        const char* what;
        std::string bytes;
        std::string detail;  // empty: no box
    };
    // Line 4 of a CR-only file; a NUL past the first megabyte is not looked for.
    std::string cr_only = "%\rO1\rG0\rX1\x13Y2\r" + std::string(3 << 20, 'G');
    std::string late = clean;
    late[(1 << 20) + 100] = '\0';
    std::string early = clean;
    early.insert(early.find("N3 "), std::string("\0\x11", 2));
    const Case cases[] = {
        {"a clean program", clean, ""},
        {"a NUL and a DC1 on line 4", early,
         "2 control characters in its first megabyte, the first on line 4. It can still be sent."},
        {"a DC3 on line 4 of a CR-only file", cr_only,
         "1 control character in its first megabyte, the first on line 4. It can still be sent."},
        {"a NUL after the first megabyte", late, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("big.nc"), c.bytes);
        shown.boxes.clear();
        t.files().load_program(dir.file("big.nc").string());
        ASSERT_NE(t.files().large_program(), nullptr);
        if (c.detail.empty()) {
            EXPECT_TRUE(shown.boxes.empty());
        } else {
            ASSERT_EQ(shown.boxes.size(), 1u);
            EXPECT_EQ(shown.boxes[0].message, "Not a Text Program");
            EXPECT_EQ(shown.boxes[0].detail, c.detail);
        }
    }
}

TEST_F(LargeProgramTest, aSendTakesEveryLineOfTheFileWhileItsIndexGrows) {
    Terminal& t = start_large("LargeProgramMB=1");
    t.files().load_program(program_file(6 << 20));
    // A millisecond a byte, so that the progress is shown now and then.
    loop.on_process_messages = [this] {
        port.pump();
        loop.sleep_ms(1);
    };
    // At once: the index has only begun.
    t.transfers().send();
    settle();
    EXPECT_EQ(shown.last_status(), "Finished Sending");
    EXPECT_EQ(port.wire.size(), content.size());
    EXPECT_TRUE(port.wire == content);
    // The progress counts the whole program once it is indexed, not only the lines indexed
    // when the send began.
    std::size_t lines = 0;
    for (char c : content) lines += c == '\n';
    std::string last;
    for (const auto& text : shown.progress) {
        if (text.starts_with("Line ")) last = text;
    }
    EXPECT_NE(last.find(" of " + std::to_string(lines) + " "), std::string::npos) << last;
}

TEST_F(LargeProgramTest, editsAreRefusedWithTheLimitAndReadingWorks) {
    Terminal& t = start_large("LargeProgramMB=1");
    t.files().load_program(program_file(2 << 20));
    t.files().save();
    ASSERT_EQ(shown.boxes.size(), 1u);
    EXPECT_EQ(shown.boxes[0].message, "Save: Program Is Read-Only");
    EXPECT_NE(shown.boxes[0].detail.find("read-only: "), std::string::npos);
    EXPECT_NE(shown.boxes[0].detail.find("1 MB and more (LargeProgramMB in dnc.ini)"),
              std::string::npos)
        << shown.boxes[0].detail;
    EXPECT_FALSE(t.overlays().save_visible);

    const auto run = [&](const std::string& code) {
        write_file(dir.file("s.lua"), code);
        t.live().send_event = dir.file("s.lua").string();
        t.scripts().io_line.clear();
        t.scripts().load_script_slot(ScriptHost::kSendEvent);
        if (!t.scripts().slot_compiled(ScriptHost::kSendEvent)) return std::string("no script");
        try {
            t.scripts().run_script();
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    std::size_t lines = 0;
    for (char c : content) lines += c == '\n';
    EXPECT_EQ(run("SetIOLine(LineCount() .. ' ' .. GetLine(3) .. ' ' .. GetLine(LineCount()))"), "");
    EXPECT_EQ(t.scripts().io_line,
              std::to_string(lines) + " N2 G01 X1.5 Y-2 Z0.1 F300 M30");
    const char* edits[] = {"SetLine(1, 'X')", "AddLine('X')", "DeleteLine(1)", "InsertLine('X')",
                           "StripComment()", "SetCurrentLine('X')"};
    for (const char* edit : edits) {
        SCOPED_TRACE(edit);
        const std::string error = run(std::string(edit) + "\nSetIOLine('went on')");
        EXPECT_EQ(t.scripts().io_line, "");
        const std::string name = std::string(edit).substr(0, std::string(edit).find('('));
        EXPECT_NE(error.find(name + ": the program is read-only: "), std::string::npos) << error;
        EXPECT_NE(error.find("1 MB and more (LargeProgramMB)"), std::string::npos) << error;
    }
    EXPECT_EQ(t.editor().line(1), "%");
}

// Where a send stopped is shown with its own program only, a large one too: a large program is
// known again by its file's stamp and the lines around the cut, before its index is whole.
TEST_F(LargeProgramTest, aStopLineIsShownWithItsOwnProgramOnlyLargeOrNot) {
    start_large("LargeProgramMB=1");
    const std::string small = dir.file("small.nc").string();
    write_file(small, "%\r\nO1\r\nG1X1\r\nG1X2\r\nM30\r\n%\r\n");
    const std::string other = program_file(2 << 20, "other.nc");
    const std::string big = program_file(3 << 20);
    const auto line_start = [this](int line) {
        std::size_t at = 0;
        for (int n = 1; n < line; ++n) at = content.find('\n', at) + 1;
        return at;
    };
    const std::string lines = std::to_string(std::count(content.begin(), content.end(), '\n'));
    const auto stop_send_at = [this](std::size_t bytes) {
        port.wire.clear();
        loop.on_process_messages = [this, bytes] {
            if (port.wire.size() >= bytes && !terminal->transfer().cancel_requested)
                terminal->transfers().reset();
            port.pump();
        };
        terminal->transfers().send();
        settle();
        loop.on_process_messages = [this] { port.pump(); };
    };
    const auto progress = [this] { return shown.progress.empty() ? "" : shown.progress.back(); };

    // The small program's place is not the large program's.
    terminal->files().load_program(small);
    stop_send_at(9);
    ASSERT_EQ(progress().substr(0, 22), "Stopped at line 3 of 6");
    terminal->files().load_program(big);
    ASSERT_NE(terminal->files().large_program(), nullptr);
    EXPECT_EQ(progress(), "");
    EXPECT_FALSE(shown.resume_visible);

    // A send of the large program cut in line 1001.
    stop_send_at(line_start(1001) + 5);
    const std::string stopped = "Stopped at line 1001 of " + lines;
    ASSERT_EQ(progress().substr(0, stopped.size()), stopped);
    EXPECT_TRUE(shown.resume_visible);

    // After a restart the large program, its index only begun, shows its place again; another
    // large program does not.
    start_large("LargeProgramMB=1");
    terminal->files().load_program(big);
    EXPECT_EQ(progress(), stopped);
    EXPECT_TRUE(shown.resume_visible);
    terminal->files().load_program(other);
    EXPECT_EQ(progress(), "");
    EXPECT_FALSE(shown.resume_visible);
    terminal->files().load_program(big);
    EXPECT_EQ(progress(), stopped);

    // Resume offers the lines before the cut, and sends from the one picked to the end.
    terminal->transfers().resume();
    ASSERT_EQ(shown.resume_choices.size(), 1u);
    const auto offered = resume_lines(shown.resume_choices.back());
    ASSERT_GT(offered.size(), 20u);
    EXPECT_EQ(offered[0], (NumberedLine{1001, "N1000 G01 X1.5 Y-2 Z0.1 F300"}));
    EXPECT_EQ(offered[1], (NumberedLine{1000, "N999 G01 X1.5 Y-2 Z0.1 F300"}));
    port.wire.clear();
    terminal->transfers().resume_at(990);
    settle();
    EXPECT_EQ(shown.last_status(), "Finished Sending");
    EXPECT_TRUE(port.wire == content.substr(line_start(990)));
    EXPECT_FALSE(shown.resume_visible);
}

// The file cut short on disk while it is sent: what lies past the cut is not the program's
// (empty lines, half a line), so none of it goes; the send ends saying where, and its record
// keeps the first line that did not go whole.
TEST_F(LargeProgramTest, aFileCutShortWhileItIsSentStopsTheSendAtTheCut) {
    Terminal& t = start_large("LargeProgramMB=1");
    const std::string path = program_file(3 << 20);
    t.files().load_program(path);
    ASSERT_NE(t.files().large_program(), nullptr);
    t.files().large_program()->wait_for_index();
    const std::size_t cut_at = content.size() / 2 + 7;  // in the middle of a line
    port.after_write = [&](testing::FakeSerialPort& p) {
        if (p.wire.size() == 100000) std::filesystem::resize_file(path, cut_at);
    };
    t.transfers().send();
    settle();
    // Whole lines only, each the program's own, up to about the cut (a read ahead may hold
    // lines that were read before the cut came).
    ASSERT_GT(port.wire.size(), 100000u);
    EXPECT_LE(port.wire.size(), cut_at + (1u << 20));
    EXPECT_EQ(port.wire.substr(port.wire.size() - 2), "\r\n");
    EXPECT_TRUE(content.compare(0, port.wire.size(), port.wire) == 0);
    const int lines_sent = static_cast<int>(std::count(port.wire.begin(), port.wire.end(), '\n'));
    const std::string expected =
        "File Cut Short at line " + std::to_string(lines_sent + 1) + ": big.nc";
    EXPECT_EQ(shown.last_status(), expected);
    EXPECT_TRUE(shown.buttons_enabled);
    const auto journal = TransferJournal(t.user_data_folder()).read_all();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].result, expected);
    EXPECT_EQ(journal[0].stop_line, lines_sent + 1);
}

}  // namespace
}  // namespace perfora
