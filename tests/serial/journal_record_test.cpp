// Every send and receive on the fake port leaves one record, whatever way it ended, with the
// hash of exactly the bytes that crossed the port.
#include <gtest/gtest.h>

#include <regex>

#include "serial/transfer_journal.h"
#include "support/transfer_fixture.h"
#include "text/sha256.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;
using testing::read_file;
using testing::write_file;

// Records are expected to name the port by this mapped path, while the status texts call the same
// port "Comm 1".
const std::string kPort = "/dev/ttyMILL-nowhere";

class JournalRecordTest : public testing::TransferFixture {
  protected:
    // Writes a fresh dnc.ini that ties Mill to port 1 and port 1 to kPort. The extra keys land at
    // the end of the [Mill] section, so each must be a whole line ending in a newline.
    Terminal& start_mill(const std::string& keys = "") {
        // The port's device as the shop mapped it; the fake port stands in for it.
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + kPort +
                                            "\n[Mill]\nCommPort=1\nWaitForSignal=0\n" + keys);
        Terminal& s = start();
        // The fake port outlives a loop pass and its wire keeps growing, so it is emptied here.
        // Without this the hash of port.wire would also cover an earlier case's bytes.
        port.wire.clear();
        return s;
    }

    // Reads the journal anew from the running terminal's data folder, so start_mill() must have
    // been called first.
    std::vector<JournalRecord> records() const {
        return TransferJournal(terminal->user_data_folder()).read_all();
    }

    static void expect_times(const JournalRecord& r) {
        const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
        EXPECT_TRUE(std::regex_match(r.start_time, iso)) << r.start_time;
        EXPECT_TRUE(std::regex_match(r.end_time, iso)) << r.end_time;
        // Comparing text is enough: the pattern fixes the width of every field, largest unit
        // first, so the order of the strings is the order in time.
        EXPECT_LE(r.start_time, r.end_time);
    }
};

// Each case lets the send run until the wire holds a set number of bytes, makes one event happen
// there, and compares the single record with the status shown and with what the port took.
TEST_F(JournalRecordTest, aSendIsRecordedHowEverItEnds) {
    enum class Event { kNone, kHold, kReset, kPortLost, kWriteError };
    struct Case {
        const char* what;
        Event event;
        std::size_t at;  // the event comes once this many bytes are on the wire
        std::string result;
        std::int64_t stop_line;
        std::int64_t lines;
        std::int64_t holds;
    };
    const Case cases[] = {
        {"finished", Event::kNone, 0, "Finished Sending", 3, 3, 0},
        // The machine holds the feed with DC3 for 1.5 s, then lets it go on.
        {"held by the machine", Event::kHold, 8, "Finished Sending", 3, 3, 1},
        // Reset reaches the send through the event pump, before its next byte.
        {"cancelled", Event::kReset, 8, "Send Cancelled", 2, 1, 0},
        {"port lost", Event::kPortLost, 8, "Serial Port Lost: Comm 1 at line 2", 2, 1, 0},
        {"write error", Event::kWriteError, 7, "Error writing to:  Comm 1", 2, 1, 0},
    };
    const std::string program = "G1X1\r\nG1X2\r\nG1X3\r\n";
    write_file(dir.file("O1234.NC"), program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must find no journal, or the check for exactly one record would count those of
        // earlier cases. Removing a file that is not there is no error.
        std::filesystem::remove(dir.file("journal.jsonl"));
        Terminal& s = start_mill("AfterString=M30\n");
        s.files().load_program(dir.file("O1234.NC").string());
        // A negative time means that no DC1 is due.
        std::int64_t resume_at = -1;
        bool reset_due = false;
        port.after_write = [&](FakeSerialPort& p) {
            // The size must match exactly, so the event comes at one point of the stream and not
            // again at every later write.
            if (p.wire.size() != c.at) return;
            switch (c.event) {
                case Event::kHold:
                    p.receive("\x13");
                    resume_at = loop.now_ms() + 1500;
                    break;
                // Only a flag is set here, because this hook runs within the port's write. The
                // reset itself is called from the message hook.
                case Event::kReset: reset_due = true; break;
                case Event::kPortLost: p.go_away(); break;
                case Event::kWriteError: p.inject_error("Input/output error"); break;
                case Event::kNone: break;
            }
        };
        // This takes the place of the fixture's hook, so it has to pump the port itself. The pump
        // comes last so that a DC1 queued in this turn is delivered in the same turn.
        loop.on_process_messages = [&] {
            if (resume_at >= 0 && loop.now_ms() >= resume_at) {
                resume_at = -1;
                port.receive("\x11");
            }
            if (reset_due) {
                // Cleared before the call, so that the hook cannot start a second reset if reset()
                // processes messages itself.
                reset_due = false;
                s.transfers().reset();
            }
            port.pump();
        };
        s.transfers().send();
        settle();
        // Both hooks hold references to locals of this loop pass and must be gone before it ends.
        // They are replaced ahead of the ASSERT lines, which leave the test at once when they
        // fail.
        port.after_write = nullptr;
        loop.on_process_messages = [this] { port.pump(); };
        port.come_back();
        ASSERT_EQ(surface.last_status(), c.result);

        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        const JournalRecord& r = journal[0];
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.direction, "send");
        EXPECT_EQ(r.format, "Mill");
        EXPECT_EQ(r.port, kPort);
        EXPECT_EQ(r.file, dir.file("O1234.NC").string());
        EXPECT_EQ(r.file_state, "as on disk");
        EXPECT_EQ(r.file_size, static_cast<std::int64_t>(program.size()));
        EXPECT_EQ(r.file_sha256, sha256_hex(program));
        // The wire's hash is that of what the port took, no more and no less.
        EXPECT_EQ(r.wire_sha256, sha256_hex(port.wire));
        EXPECT_EQ(r.bytes, static_cast<std::int64_t>(port.wire.size()));
        EXPECT_EQ(r.start_line, 1);
        // The line the send had reached, which is one more than the whole lines sent when it
        // breaks off part-way.
        EXPECT_EQ(r.stop_line, c.stop_line);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.holds, c.holds);
        if (c.holds > 0) {
            // A lower bound, since the DC1 is sent at the first turn of the loop at or after the
            // 1500 ms, which may be later.
            EXPECT_GE(r.held_ms, 1500);
        } else {
            EXPECT_EQ(r.held_ms, 0);
        }
        // The duration includes the time held.
        EXPECT_GE(r.duration_ms, r.held_ms);
        expect_times(r);
    }
}

TEST_F(JournalRecordTest, theFileIsNamedAsTheEditorStandsToIt) {
    const std::string program = "O1\r\nM30\r\n";
    write_file(dir.file("O1.NC"), program);
    struct Case {
        const char* state;
        bool load;
        bool edit;
    };
    // The flags make the three states: loaded and untouched, loaded and then changed, and typed in
    // with no file behind it.
    for (const Case c : {Case{"as on disk", true, false}, Case{"edited, not saved", true, true},
                         Case{"unsaved editor", false, true}}) {
        SCOPED_TRACE(c.state);
        std::filesystem::remove(dir.file("journal.jsonl"));
        Terminal& s = start_mill();
        if (c.load) s.files().load_program(dir.file("O1.NC").string());
        if (c.edit) {
            // The new text is put in and then marked as modified, so the editor no longer agrees
            // with O1.NC, which stays unchanged on disk.
            load({"O2", "G1X5", "M30"});
            s.files().set_text_modified(true);
        }
        s.transfers().send();
        settle();
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].file_state, c.state);
        EXPECT_EQ(journal[0].wire_sha256, sha256_hex(port.wire));
        if (c.load) {
            // What was on disk when it was loaded, not what the editor holds now.
            EXPECT_EQ(journal[0].file, dir.file("O1.NC").string());
            EXPECT_EQ(journal[0].file_sha256, sha256_hex(program));
        } else {
            EXPECT_EQ(journal[0].file, "");
            // With no file the size is absent, which keeps it apart from the size 0 of an empty
            // file.
            EXPECT_FALSE(journal[0].file_size.has_value());
        }
    }
}

// Each case arms the receive, delivers its bytes, and only then runs its own ending, so the hash
// must cover exactly those bytes.
TEST_F(JournalRecordTest, aReceiveIsRecordedHowEverItEnds) {
    struct Case {
        const char* what;
        std::string keys;
        std::string bytes;
        // Runs once the bytes have been delivered and the loop has settled.
        std::function<void(testing::FakeEventLoop&, Terminal&, FakeSerialPort&)> end;
        std::string result;
        bool silence;
    };
    // The silence case waits 2001 ms, just past its AutoReceiveSeconds of 2. The lost port has two
    // whole lines, "%" and "O1", and the cut "G1X", hence "after 2 lines" in its status.
    const Case cases[] = {
        {"end mark", "", "%\r\nO1\r\nG1X1\r\n%\r\n",
         [](testing::FakeEventLoop& loop, Terminal&, FakeSerialPort&) { loop.advance(10); },
         "Finished Receiving", false},
        {"silence", "AfterReceiveTimer=1\nAutoReceiveSeconds=2\n", "O1\r\nG1X1\r\n",
         [](testing::FakeEventLoop& loop, Terminal&, FakeSerialPort&) { loop.advance(2001); },
         "Finished Receiving", true},
        {"reset", "", "%\r\nO1\r\nG1",
         [](testing::FakeEventLoop&, Terminal& s, FakeSerialPort&) { s.transfers().reset(); },
         "Receive Cancelled", false},
        {"port lost", "", "%\r\nO1\r\nG1X",
         [](testing::FakeEventLoop& loop, Terminal&, FakeSerialPort& p) {
             // The extra "1" gives the port something to read, and that read fails. The byte never
             // counts as received: the expected hash and size are those of the case's bytes
             // without it.
             p.go_away();
             p.read_fails = true;
             p.receive("1");
             loop.process_messages();
         },
         "Serial Port Lost: Comm 1 after 2 lines", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.file("journal.jsonl"));
        Terminal& s = start_mill(c.keys);
        s.transfers().receive();
        port.receive(c.bytes);
        loop.process_messages();
        settle();
        c.end(loop, s, port);
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        const JournalRecord& r = journal[0];
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.direction, "receive");
        EXPECT_EQ(r.port, kPort);
        EXPECT_EQ(r.wire_sha256, sha256_hex(c.bytes));
        EXPECT_EQ(r.bytes, static_cast<std::int64_t>(c.bytes.size()));
        // The lines the editor was given, the one cut short by a lost port too.
        EXPECT_EQ(r.lines, editor.line_count());
        // Guards the comparison above, which an editor left nearly empty could otherwise meet.
        EXPECT_GT(r.lines, 1);
        EXPECT_EQ(r.ended_by_silence, c.silence);
        // A receive cut short names the copy it left, as that copy is on disk; a whole one
        // has gone nowhere yet.
        EXPECT_EQ(r.file, s.transfers().last_received_copy());
        // A receive ended by silence also leaves a copy, although its result reads "Finished
        // Receiving" like the one ended by the mark, so the result alone cannot decide.
        if (c.result == "Finished Receiving" && !c.silence) {
            EXPECT_TRUE(r.file.empty()) << r.file;
            EXPECT_TRUE(r.file_sha256.empty());
        } else {
            // Stops here if no copy is named, as the path is read next.
            ASSERT_FALSE(r.file.empty());
            // The hash and size are checked against the copy read back from disk, apart from the
            // wire's hash, which is taken over the received bytes.
            const std::string copy = read_file(r.file);
            EXPECT_EQ(r.file_sha256, sha256_hex(copy));
            EXPECT_EQ(r.file_size, static_cast<std::int64_t>(copy.size()));
            EXPECT_EQ(r.file_state, "as on disk");
        }
        expect_times(r);
        port.come_back();
        port.read_fails = false;
    }
}

// A send that cannot open its port stays pending and writes no record yet. The one record comes
// when the send is given up or carried out.
TEST_F(JournalRecordTest, aSendPendingOnAPortThatFailedIsRecordedOnceWhenItEnds) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "given up by Reset" : "sent at the next open");
        std::filesystem::remove(dir.file("journal.jsonl"));
        Terminal& s = start_mill();
        load({"O1", "M30"});
        // Starting the terminal opened the port, so it is closed first to make the send open it
        // again and fail.
        port.close();
        port.open_fails = true;
        s.transfers().send();
        settle();
        EXPECT_EQ(surface.last_status(), "Cannot Initialize: Comm 1");
        // The failed open has its status, but the send has not ended.
        EXPECT_TRUE(records().empty());
        port.open_fails = false;
        if (reset) {
            s.transfers().reset();
        } else {
            s.formats().store().save_machine_format(
                "Mill");  // reopens the port: the pending send runs
        }
        settle();
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].result, reset ? "Send Cancelled" : "Finished Sending");
        EXPECT_EQ(journal[0].wire_sha256, sha256_hex(port.wire));
        EXPECT_EQ(journal[0].bytes, static_cast<std::int64_t>(port.wire.size()));
    }
}

// The transfer's bytes and final status must be the same as with a working journal, and two
// failures in a row give one message.
TEST_F(JournalRecordTest, aJournalThatCannotBeWrittenNeverStopsATransferAndIsToldOnce) {
    Terminal& s = start_mill();
    // Something that is not a file stands where the journal goes.
    std::filesystem::create_directory(dir.file("journal.jsonl"));
    for (int n = 0; n < 2; ++n) {
        load({"O1", "M30"});
        port.wire.clear();
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, "O1\r\nM30\r\n");
        EXPECT_EQ(surface.last_status(), "Finished Sending");
    }
    int told = 0;
    // The progress texts of both sends are still in the list, so this counts over the two
    // together.
    for (const auto& text : surface.progress) {
        if (text.find("Journal Not Written") != std::string::npos) ++told;
    }
    EXPECT_EQ(told, 1);
    // Once it can be written again it is, and a later failure is told again.
    std::filesystem::remove(dir.file("journal.jsonl"));
    // Sends the text still in the editor. The journal then holds this send alone: the two made
    // while it was blocked are not added afterwards.
    s.transfers().send();
    settle();
    EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace perfora
