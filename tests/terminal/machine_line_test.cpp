// A machine line without a window, on the fake port and virtual time: the engine, its scripts
// and its journal with nothing but what the line's constructor gives them.
#include "terminal/machine_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "serial/transfer_journal.h"
#include "support/fake_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::FakeEventLoop;
using testing::FakeSerialPort;

// Drives a machine line through sends, receives and scripts with a fake port and a virtual clock,
// and reads the outcome from the wire, the status and the journal. A test fills in a Setup, has
// make() build the line, loads a program and starts a transfer, which then moves on only as the
// loop turns. Each turn pumps the port, so a test that replaces the loop's hook has to pump it as
// well. settle() turns the loop until the line loop has ended.
class MachineLineTest : public ::testing::Test {
  protected:
    MachineLineTest() { loop.on_process_messages = [this] { port.pump(); }; }

    // Name, journal folder and port name are set here over whatever the caller gave, so tests can
    // rely on them in the journal; the other fields pass through.
    MachineLine& make(MachineLine::Setup setup = {}) {
        setup.name = "Mill 3";
        setup.journal_folder = dir.path().string() + "/";
        setup.port_name = "/dev/ttyUSB3";
        line = std::make_unique<MachineLine>(loop, port, setup);
        return *line;
    }
    void settle() {
        ASSERT_TRUE(loop.run_until([this] { return !line->engine().line_loop_running(); }));
    }

    testing::TempDir dir;
    FakeSerialPort port;
    FakeEventLoop loop;
    // Declared last and so destroyed first, while the port and the loop it was built on still
    // exist.
    std::unique_ptr<MachineLine> line;
};

TEST_F(MachineLineTest, aSendFollowsTheHandshakeAndIsJournaledUnderTheLinesName) {
    MachineLine::Setup setup;
    setup.after_string = "M30<13><10>";
    MachineLine& l = make(setup);
    EXPECT_EQ(l.status(), "COM1 Ready");
    l.load_program({"%", "O1", "G1 X1", "%"});
    std::int64_t resume_at = -1;
    port.after_write = [&](FakeSerialPort& p) {
        // "%", CR and LF are three bytes and "O1" makes five, so the XOFF (0x13) arrives in the
        // middle of the second line.
        if (p.wire.size() == 5) {
            p.receive("\x13");
            resume_at = loop.now_ms() + 2000;
        }
    };
    loop.on_process_messages = [&] {
        // XON (0x11) comes once 2000 ms of virtual time have passed; setting resume_at back to -1
        // keeps it from being sent on every later turn.
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    // The hook above counts from an empty wire, so anything written before the send has to go.
    port.wire.clear();
    l.send();
    EXPECT_TRUE(l.busy());
    settle();
    // The hold loses and repeats nothing, and the after string follows the last line with <13><10>
    // sent as CR and LF.
    EXPECT_EQ(port.wire, "%\r\nO1\r\nG1 X1\r\n%\r\nM30\r\n");
    EXPECT_EQ(l.status(), "Finished Sending");
    EXPECT_FALSE(l.busy());
    EXPECT_EQ(l.phase(), TransferPhase::kIdle);
    const auto journal = TransferJournal(dir.path().string() + "/").read_all();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].format, "Mill 3");
    EXPECT_EQ(journal[0].port, "/dev/ttyUSB3");
    EXPECT_EQ(journal[0].result, "Finished Sending");
    EXPECT_EQ(journal[0].holds, 1);
    // At least, not exactly: the release is noticed on the first turn at or after the 2000 ms.
    EXPECT_GE(journal[0].held_ms, 2000);
}

TEST_F(MachineLineTest, aReceivedProgramIsKeptUntilTakenAndANewReceiveWaitsForThat) {
    MachineLine& l = make();
    l.receive();
    // The last "%" has no line end, yet it has to be kept as a line of its own.
    port.receive("%\r\nO7\r\nG0 X5\r\n%");
    loop.process_messages();
    loop.advance(10);
    EXPECT_EQ(l.status(), "Finished Receiving");
    EXPECT_EQ(l.lines(), (std::vector<std::string>{"%", "O7", "G0 X5", "%"}));
    // Nobody has taken the program: a second receive would drop it, so it does not start.
    l.receive();
    EXPECT_EQ(l.lines(), (std::vector<std::string>{"%", "O7", "G0 X5", "%"}));
    EXPECT_EQ(l.status(), "Finished Receiving");
    // Loading an empty program clears the received lines, and with them gone the next receive
    // starts.
    l.load_program({});
    l.receive();
    EXPECT_EQ(l.status(), "Waiting For Data");
}

TEST_F(MachineLineTest, aScriptsStopTakesAbortAndItStartsNoProgram) {
    const auto touched = dir.file("touched");
    testing::write_file(dir.file("stop.lua"), "ExecuteFile('/bin/touch', '" + touched.string() +
                                                  "')\nStop('Tool 5 missing')\n");
    MachineLine::Setup setup;
    setup.live.output_filter = dir.file("stop.lua").string();
    MachineLine& l = make(setup);
    std::vector<std::string> statuses;
    // Collects every status, since status() gives just the latest and the two messages looked for
    // below are followed by "Send Cancelled".
    l.on_status = [&](const std::string& text) { statuses.push_back(text); };
    l.load_program({"G1", "G2"});
    port.wire.clear();
    l.send();
    settle();
    // The refused ExecuteFile does not end the script: it goes on to Stop, whose text appears
    // among the statuses as well.
    EXPECT_FALSE(std::filesystem::exists(touched));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        "Not opened on a machine line: /bin/touch"),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Tool 5 missing"), statuses.end());
    // The filter stops the send before the first line has gone, so not one byte reaches the wire.
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(l.status(), "Send Cancelled");
}

}  // namespace
}  // namespace perfora
