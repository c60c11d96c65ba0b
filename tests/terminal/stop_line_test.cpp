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

// Gives the bytes of the program from a line, counted from 1, to the end. wire_of(1) is all 33
// bytes, wire_of(3) the last 26.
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
    // A send from the caret's line that the operator resets once `bytes` are on the wire.
    void send_reset_at(Terminal& s, std::size_t bytes) {
        loop.on_process_messages = [&s, bytes, this] {
            if (port.wire.size() >= bytes && !s.transfer().cancel_requested) s.transfers().reset();
            port.pump();
        };
        s.transfers().send();
        settle();
        loop.on_process_messages = [this] { port.pump(); };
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
        // The caret stays on the line the send stopped at, where the operator looks first.
        if (c.result == "Send Cancelled") EXPECT_EQ(s.files().caret_line(), c.cut_line);
        if (!s.transfers().buttons_enabled())
            s.transfers().reset();  // the port lost or failing: Reset gives it back
        EXPECT_TRUE(surface.resume_visible);
    }
}

TEST_F(StopLineTest, aFinishedSendClearsTheStopLine) {
    Terminal& s = start_with_program("WaitForSignal=0\n");
    send_reset_at(s, 9);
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
    send_reset_at(*s, 15);
    ASSERT_EQ(record()->cut_line, 4);

    // The program is started again and the file opened: the place is shown with it.
    surface.resume_visible = false;  // a new window starts without it
    s = &start();
    EXPECT_FALSE(surface.resume_visible);  // no program in the editor yet
    editor.clear();
    s->files().load_program(dir.file("O1.NC").string());
    EXPECT_TRUE(surface.resume_visible);
    EXPECT_EQ(surface.progress.back(), "Stopped at line 4 of 7");

    // Resume asks, and sends nothing until the operator picks: Cancel only closes the choice.
    port.wire.clear();
    s->transfers().resume();
    settle();
    ASSERT_EQ(surface.resume_choices.size(), 1u);
    EXPECT_EQ(resume_question(surface.resume_choices.back()), "Resume at line 4: G1X2?");
    EXPECT_EQ(resume_lines(surface.resume_choices.back()).front(), (NumberedLine{4, "G1X2"}));
    EXPECT_TRUE(surface.boxes.empty());
    EXPECT_EQ(port.wire, "");

    s->transfers().resume_at(4);
    settle();
    EXPECT_EQ(port.wire, wire_of(4));
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_FALSE(record().has_value());
    EXPECT_FALSE(surface.resume_visible);
}

TEST_F(StopLineTest, resumeIsOfferedOnlyForTheProgramThatWasCut) {
    Terminal& s = start_with_program("WaitForSignal=0\n");
    send_reset_at(s, 9);
    ASSERT_TRUE(surface.resume_visible);

    // An edit of the cut line in the editor.
    editor.replace_line(3, "G1X9");
    s.files().editor_key_released();
    EXPECT_FALSE(surface.resume_visible);
    port.wire.clear();
    s.transfers().resume();
    s.transfers().resume_at(3);
    settle();
    EXPECT_TRUE(surface.resume_choices.empty());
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

// A control reads ahead: when the send stops it may hold whole blocks it has not run, and its
// reset drops them. Resume offers the lines this send put out whole before the cut, newest
// first, and sends from the one the operator picks, that line again whole.
TEST_F(StopLineTest, resumeOffersTheLinesSentBeforeTheCutAndSendsFromThePickedOne) {
    Terminal& s = start_with_program("WaitForSignal=0\n");
    std::size_t stop_at = 15;  // four bytes into line 4
    loop.on_process_messages = [&] {
        if (port.wire.size() >= stop_at && !s.transfer().cancel_requested) s.transfers().reset();
        port.pump();
    };
    s.transfers().send();
    settle();
    ASSERT_EQ(record()->cut_line, 4);
    const std::vector<NumberedLine> sent = {{3, "G1X1"}, {2, "O1"}, {1, "%"}};
    EXPECT_EQ(record()->sent_before, sent);

    s.transfers().resume();
    ASSERT_EQ(surface.resume_choices.size(), 1u);
    const std::vector<NumberedLine> offered = {{4, "G1X2"}, {3, "G1X1"}, {2, "O1"}, {1, "%"}};
    EXPECT_EQ(resume_lines(surface.resume_choices.back()), offered);

    // Lines Resume does not offer send nothing: after the cut, before the program, none.
    port.wire.clear();
    for (int line : {5, 7, 0, -1, 99}) {
        SCOPED_TRACE(line);
        s.transfers().resume_at(line);
        settle();
        EXPECT_EQ(port.wire, "");
    }

    // The control showed line 2: the send goes from there, and stops again in line 4. Only
    // what this send put out is listed: line 1 went in the send before.
    stop_at = 12;  // two bytes into line 4 again
    s.transfers().resume_at(2);
    settle();
    EXPECT_EQ(port.wire.substr(0, wire_of(2).size() - wire_of(4).size()),
              wire_of(2).substr(0, wire_of(2).size() - wire_of(4).size()));
    ASSERT_EQ(record()->cut_line, 4);
    EXPECT_EQ(record()->sent_before, (std::vector<NumberedLine>{{3, "G1X1"}, {2, "O1"}}));

    // Picked and confirmed, the rest goes from the picked line.
    loop.on_process_messages = [this] { port.pump(); };
    port.wire.clear();
    s.transfers().resume_at(3);
    settle();
    EXPECT_EQ(port.wire, wire_of(3));
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_FALSE(record().has_value());
}

// "Stopped at line N of M" belongs to one program on one format: loading another program,
// editing the one it is of or choosing another format takes it from the progress; loading the
// program again brings it back.
TEST_F(StopLineTest, theStopLineIsShownOnlyWithTheProgramItIsOf) {
    Terminal& s = start_with_program("WaitForSignal=0\n[Lathe]\nWaitForSignal=0\n");
    send_reset_at(s, 9);
    ASSERT_EQ(surface.progress.back().substr(0, 25), "Stopped at line 3 of 7   ");
    write_file(dir.file("O2.NC"), "%\r\nO2\r\nG1X5\r\n%\r\n");
    const std::string stopped = "Stopped at line 3 of 7";

    s.files().load_program(dir.file("O2.NC").string());
    EXPECT_EQ(surface.progress.back(), "");
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_EQ(surface.progress.back(), stopped);

    editor.replace_line(3, "G1X9");
    s.files().editor_key_released();
    EXPECT_EQ(surface.progress.back(), "");
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_EQ(surface.progress.back(), stopped);

    s.files().clear_button();
    EXPECT_EQ(surface.progress.back(), "");
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_EQ(surface.progress.back(), stopped);

    ASSERT_TRUE(surface.resume_visible);
    s.formats().choose_machine(1);  // Lathe
    ASSERT_EQ(s.formats().store().current_machine_name(), "Lathe");
    EXPECT_EQ(surface.progress.back(), "");
    EXPECT_FALSE(surface.resume_visible);
    s.formats().choose_machine(0);
    EXPECT_TRUE(surface.resume_visible);
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_EQ(surface.progress.back(), stopped);

    // Any other progress is left as it is: a finished send's summary stays with the next
    // program loaded.
    s.files().load_program(dir.file("O2.NC").string());
    s.transfers().send();
    settle();
    ASSERT_EQ(surface.last_status(), "Finished Sending");
    const std::size_t shown = surface.progress.size();
    ASSERT_NE(surface.progress.back(), "");
    s.files().load_program(dir.file("O1.NC").string());
    EXPECT_EQ(surface.progress.size(), shown);
}

// The format may change while a send runs (the window holds its chooser, the core does not):
// the stop line, and the clearing of it by a send that finishes, stay with the format the
// send began on.
TEST_F(StopLineTest, theStopLineStaysWithTheFormatTheSendBeganOn) {
    Terminal& s = start_with_program("WaitForSignal=0\n[Lathe]\nWaitForSignal=0\n");
    const auto kept = [this](const char* format) {
        return read_stop_record(terminal->user_data_folder(), format);
    };
    const char* switch_to = "Lathe";
    std::size_t reset_at = 9;
    const auto send = [&] {
        port.wire.clear();
        bool switched = switch_to == nullptr;
        loop.on_process_messages = [&] {
            if (!switched && port.wire.size() >= 5) {
                switched = true;
                s.formats().store().switch_machine_format(switch_to);
            }
            if (port.wire.size() >= reset_at && !s.transfer().cancel_requested)
                s.transfers().reset();
            port.pump();
        };
        s.transfers().send();
        settle();
        loop.on_process_messages = [this] { port.pump(); };
    };

    send();  // on Mill, cut in line 3 after the switch to Lathe
    ASSERT_EQ(surface.last_status(), "Send Cancelled");
    ASSERT_EQ(s.formats().store().current_machine_name(), "Lathe");
    ASSERT_TRUE(kept("Mill").has_value());
    EXPECT_EQ(kept("Mill")->cut_line, 3);
    EXPECT_EQ(kept("Mill")->file, dir.file("O1.NC").string());
    EXPECT_FALSE(kept("Lathe").has_value());
    // Lathe has no stop line: neither Resume nor the place is shown under it.
    EXPECT_FALSE(surface.resume_visible);
    EXPECT_EQ(surface.progress.back().find("Stopped at"), std::string::npos)
        << surface.progress.back();

    switch_to = nullptr;
    reset_at = 15;
    send();  // on Lathe, cut in line 4
    ASSERT_TRUE(kept("Lathe").has_value());
    EXPECT_EQ(kept("Lathe")->cut_line, 4);
    EXPECT_EQ(kept("Mill")->cut_line, 3);

    // Back on Mill, a send that finishes after a switch to Lathe clears Mill's stop line.
    s.formats().store().switch_machine_format("Mill");
    switch_to = "Lathe";
    reset_at = std::string::npos;
    send();
    ASSERT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_EQ(port.wire, wire_of(1));
    EXPECT_FALSE(kept("Mill").has_value());
    ASSERT_TRUE(kept("Lathe").has_value());
    EXPECT_EQ(kept("Lathe")->cut_line, 4);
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
