// Every way a send ends without its last line leaves the stop line, and Resume sends the rest.
#include <gtest/gtest.h>

#include <algorithm>

#include "text/sha256.h"

#include "config/message_boxes.h"
#include "serial/transfer_journal.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::write_file;

const std::vector<std::string> kProgram = {"%", "O1", "G1X1", "G1X2", "G1X3", "M30", "%"};

std::string wire_of(std::size_t from_line) {
    std::string out;
    for (std::size_t n = from_line; n <= kProgram.size(); ++n) out += kProgram[n - 1] + "\r\n";
    return out;
}

class StopLineTest : public testing::TransferFixture {
  protected:
    Terminal& start_with_program(const std::string& keys) {
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\n" + keys);
        std::string text;
        for (const auto& line : kProgram) text += line + "\r\n";
        write_file(dir.file("O1.NC"), text);
        Terminal& s = start();
        s.files().load_program(dir.file("O1.NC").string());
        surface.statuses.clear();
        surface.progress.clear();
        port.wire.clear();
        return s;
    }
    std::optional<StopRecord> record() const {
        return read_stop_record(terminal->user_data_folder(), "Mill");
    }
};

TEST_F(StopLineTest, everyEndShortOfTheLastLineKeepsTheStopLine) {
    const std::string script = dir.file("stop.lua").string();
    write_file(script, "if GetIOLine() == 'G1X2' then Stop('Broken tool') end\n");
    struct Case {
        const char* what;
        std::string keys;
        std::size_t at_bytes;  // the end comes once this much is on the wire
        std::function<void(Terminal&, testing::FakeSerialPort&)> end;
        int cut_line;
        std::string result;
    };
    const auto reset = [](Terminal& s, testing::FakeSerialPort&) { s.transfers().reset(); };
    const Case cases[] = {
        {"Reset part-way through a line", "", 9, reset, 3, "Send Cancelled"},
        {"Reset between two lines", "", 7, reset, 3, "Send Cancelled"},
        {"Reset in a CTS wait", "CommHandshake=4\n", 9, reset, 3, "Send Cancelled"},
        {"the port lost", "", 9, [](Terminal&, testing::FakeSerialPort& p) { p.go_away(); }, 3,
         "Serial Port Lost: Comm 1 at line 3"},
        {"a write error", "", 9,
         [](Terminal&, testing::FakeSerialPort& p) { p.writes_fail = true; }, 3,
         "Error writing to:  Comm 1"},
        {"a script's Stop", "OutputFilter=" + script + "\n", 0, nullptr, 4, "Send Cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port.come_back();
        port.writes_fail = false;
        Terminal& s = start_with_program("WaitForSignal=0\n" + c.keys);
        surface.abort_answer = false;  // Ignore: the script goes on, the send stops
        bool ended = false;
        loop.on_process_messages = [&] {
            if (c.end && !ended && port.wire.size() >= c.at_bytes) {
                ended = true;
                c.end(s, port);
            }
            port.pump();
        };
        s.transfers().send();
        settle();
        loop.on_process_messages = [this] { port.pump(); };
        ASSERT_EQ(surface.last_status().substr(0, c.result.size()), c.result)
            << surface.last_status();
        const auto kept = record();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->cut_line, c.cut_line);
        EXPECT_EQ(kept->last_sent, c.cut_line - 1);
        EXPECT_EQ(kept->cut_text, kProgram[static_cast<std::size_t>(c.cut_line) - 1]);
        EXPECT_EQ(kept->line_count, 7);
        EXPECT_EQ(kept->file, dir.file("O1.NC").string());
        EXPECT_EQ(kept->result.substr(0, c.result.size()), c.result);
        // Nothing of the cut line counts as sent: everything before it went whole.
        EXPECT_EQ(port.wire.substr(0, wire_of(1).size() - wire_of(c.cut_line).size()),
                  wire_of(1).substr(0, wire_of(1).size() - wire_of(c.cut_line).size()));
        EXPECT_LT(port.wire.size(), wire_of(1).size() - wire_of(c.cut_line + 1).size());
        ASSERT_FALSE(surface.progress.empty());
        EXPECT_EQ(surface.progress.back().substr(0, 25),
                  "Stopped at line " + std::to_string(c.cut_line) + " of 7   ");
        // The caret goes back to line 1 as at every end; the place is in the record.
        if (c.result == "Send Cancelled") EXPECT_EQ(s.files().caret_line(), 1);
        if (!s.transfers().buttons_enabled())
            s.transfers().reset();  // the port lost or failing: Reset gives it back
        EXPECT_TRUE(surface.resume_visible);
    }
}

TEST_F(StopLineTest, aFinishedSendClearsTheStopLine) {
    Terminal& s = start_with_program("WaitForSignal=0\n");
    loop.on_process_messages = [&] {
        if (port.wire.size() >= 9 && !s.transfer().cancel_requested) s.transfers().reset();
        port.pump();
    };
    s.transfers().send();
    settle();
    loop.on_process_messages = [this] { port.pump(); };
    ASSERT_TRUE(record().has_value());
    ASSERT_TRUE(surface.resume_visible);
    port.wire.clear();
    s.transfers().send();
    settle();
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_EQ(port.wire, wire_of(1));
    EXPECT_FALSE(record().has_value());
    EXPECT_FALSE(surface.resume_visible);
}

TEST_F(StopLineTest, resumeAsksAndSendsFromTheCutLineAfterARestartToo) {
    Terminal* s = &start_with_program("WaitForSignal=0\n");
    loop.on_process_messages = [&] {
        if (port.wire.size() >= 15 && !s->transfer().cancel_requested) s->transfers().reset();
        port.pump();
    };
    s->transfers().send();
    settle();
    loop.on_process_messages = [this] { port.pump(); };
    ASSERT_EQ(record()->cut_line, 4);

    // The program is started again and the file opened: the place is shown with it.
    surface.resume_visible = false;  // a new window starts without it
    s = &start();
    EXPECT_FALSE(surface.resume_visible);  // no program in the editor yet
    editor.clear();
    s->files().load_program(dir.file("O1.NC").string());
    EXPECT_TRUE(surface.resume_visible);
    EXPECT_EQ(surface.progress.back(), "Stopped at line 4 of 7");

    surface.answers = {kAnswerNo};
    port.wire.clear();
    s->transfers().resume();
    settle();
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes.back().message, "Resume at line 4: G1X2?");
    EXPECT_EQ(surface.boxes.back().kind, kBoxYesNo);
    EXPECT_EQ(port.wire, "");

    surface.answers = {kAnswerYes};
    s->transfers().resume();
    settle();
    EXPECT_EQ(port.wire, wire_of(4));
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_FALSE(record().has_value());
    EXPECT_FALSE(surface.resume_visible);
}

TEST_F(StopLineTest, resumeIsOfferedOnlyForTheProgramThatWasCut) {
    Terminal& s = start_with_program("WaitForSignal=0\n");
    loop.on_process_messages = [&] {
        if (port.wire.size() >= 9 && !s.transfer().cancel_requested) s.transfers().reset();
        port.pump();
    };
    s.transfers().send();
    settle();
    loop.on_process_messages = [this] { port.pump(); };
    ASSERT_TRUE(surface.resume_visible);

    // An edit of the cut line in the editor.
    editor.replace_line(3, "G1X9");
    s.files().editor_key_released();
    EXPECT_FALSE(surface.resume_visible);
    surface.answers = {kAnswerYes};
    port.wire.clear();
    s.transfers().resume();
    settle();
    EXPECT_TRUE(surface.boxes.empty());
    EXPECT_EQ(port.wire, "");
    editor.replace_line(3, "G1X1");
    s.files().editor_key_released();
    EXPECT_TRUE(surface.resume_visible);

    // Another program; then the same one again.
    write_file(dir.file("O2.NC"), "%\r\nO2\r\n%\r\n");
    s.files().load_program(dir.file("O2.NC").string());
    EXPECT_FALSE(surface.resume_visible);
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_TRUE(surface.resume_visible);
}

// A port that goes away with bytes still queued towards the machine (in a driver's or a
// socket's queue) says how many: the stop line is the first line the machine did not get
// whole, not the line that was being written.
TEST_F(StopLineTest, aLostPortsUndeliveredBytesMoveTheStopLineBack) {
    // Forty lines of twelve bytes on the wire each; the port goes away 5 bytes into line 26.
    std::string text;
    std::vector<std::string> lines;
    for (int n = 1; n <= 40; ++n) {
        lines.push_back("N" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + " G1X10");
        text += lines.back() + "\r\n";
    }
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nWaitForSignal=0\n");
    write_file(dir.file("LONG.NC"), text);
    struct Case {
        std::optional<std::int64_t> undelivered;
        int cut_line;
        std::int64_t bound = 0;  // what the port says its queues hold
    };
    const Case cases[] = {
        {std::nullopt, 26},  // the port cannot tell and has no queue: the line under way
        {std::nullopt, 18, 100},  // it cannot tell: all its queues hold counts as undelivered
        {0, 26, 100},
        {5, 26},     // only the part of the line under way
        {6, 25},     // the line end of line 25 too
        {100, 18},   // 205 bytes reached the machine: lines 1 to 17 whole
        {305, 1},    // nothing did
        {5000, 1},   // more than was written: nothing did either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undelivered ? std::to_string(*c.undelivered) : "unknown");
        port.come_back();
        Terminal& s = start();
        s.files().load_program(dir.file("LONG.NC").string());
        port.wire.clear();
        port.undelivered = c.undelivered;
        port.bound = c.bound;
        port.after_write = [](testing::FakeSerialPort& p) {
            if (p.wire.size() == 305) p.go_away();
        };
        s.transfers().send();
        settle();
        port.after_write = nullptr;
        ASSERT_EQ(port.wire.size(), 305u);
        const std::string where = std::to_string(c.cut_line);
        EXPECT_EQ(surface.last_status(), "Serial Port Lost: Comm 1 at line " + where);
        const auto kept = s.transfers().kept_stop_line();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->cut_line, c.cut_line);
        EXPECT_EQ(kept->last_sent, c.cut_line - 1);
        EXPECT_EQ(kept->cut_text, lines[static_cast<std::size_t>(c.cut_line) - 1]);
        EXPECT_EQ(surface.progress.back().substr(0, 22 + where.size()),
                  "Stopped at line " + where + " of 40");
        const auto journal = TransferJournal(s.user_data_folder()).read_all();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().stop_line, c.cut_line);
        EXPECT_EQ(journal.back().result, surface.last_status());
        // The record's bytes and hash are what reached the machine.
        const std::size_t delivered =
            305 - static_cast<std::size_t>(
                      std::min<std::int64_t>(c.undelivered.value_or(c.bound), 305));
        EXPECT_EQ(journal.back().bytes, static_cast<std::int64_t>(delivered));
        EXPECT_EQ(journal.back().delivery_not_known, !c.undelivered.has_value());
        EXPECT_EQ(journal.back().wire_sha256, sha256_hex(port.wire.substr(0, delivered)));
        s.transfers().reset();
    }
}

}  // namespace
}  // namespace perfora
