// The port layer: opening, the status forms, line configuration per handshake mode, the pending
// action of reopen_port, and the one-at-a-time delivery of port events.
#include <gtest/gtest.h>

#include "serial/port_mapping.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

class SerialLinkTest : public testing::TransferFixture {};

TEST_F(SerialLinkTest, openReportsReadyOrWhyNot) {
    struct Case {
        bool fails;
        const char* error;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, "", {"COM3 Ready"}},
        {true,
         "Specified device not found (/dev/ttyS2).",
         {"Serial Port Not Found: Comm 3", "Cannot Initialize: Comm 3"}},
        {true,
         "Can't open specified device /dev/ttyS2 (Error 16, Device or resource busy)",
         {"Cannot Initialize: Comm 3", "Cannot Initialize: Comm 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        port.open_fails = c.fails;
        port.open_error = c.error;
        port.close();
        Terminal& s = start_format("CommPort=3\n");
        s.formats().store().load_machine_format(
            "Mill");  // opens a closed port, then shows its state
        EXPECT_EQ(statuses(), c.expected);
        // Under the status, the port's own words for why it did not open.
        EXPECT_EQ(surface.port_problem, c.fails ? c.error : "");
    }
    // Once the port opens, the reason is put away.
    port.open_fails = false;
    terminal->formats().store().load_machine_format("Mill");
    EXPECT_EQ(surface.last_status(), "COM3 Ready");
    EXPECT_EQ(surface.port_problem, "");
}

TEST_F(SerialLinkTest, settingsReachThePortOnlyWhenUnderstood) {
    Terminal& s = start_format(
        "CommPort=2\nCommBaudRate=9600\nCommParity=O\nCommDataBits=8\n"
        "CommStopBits=1\n");
    EXPECT_EQ(port.line_settings().port_number, 2);
    EXPECT_EQ(port.line_settings().baud_rate, 9600);
    EXPECT_EQ(port.line_settings().parity, 'O');
    EXPECT_EQ(port.line_settings().data_bits, 8);
    EXPECT_EQ(port.line_settings().stop_bits, 1);

    // 28800 is not a rate the port takes: it keeps the last format's rate.
    testing::write_file(dir.file("dnc.ini"), "[Fast]\nCommBaudRate=28800\nCommParity=X\n");
    port.close();
    s.formats().store().load_machine_format("Fast");
    EXPECT_EQ(port.line_settings().baud_rate, 9600);
    EXPECT_EQ(port.line_settings().parity, 'O');
    EXPECT_EQ(port.line_settings().data_bits, 7);
}

TEST_F(SerialLinkTest, theFastRatesReachAPortThatStartsAt1200AndOthersLeaveItThere) {
    struct Case {
        const char* stored;
        int expected;
    };
    const Case cases[] = {
        {"38400", 38400}, {"57600", 57600}, {"115200", 115200}, {"19200", 19200},
        // Near misses and nonsense keep the rate the port had: 1200, its own at the start.
        {"28800", 1200},  {"115201", 1200}, {"230400", 1200},  {"0", 1200},
        {"-38400", 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        port.close();
        // Puts the port back to its starting rate. Otherwise a refused rate would show what the
        // row before had set: 28800 comes after 19200 and would leave 19200.
        port.configure(LineSettings{});
        ASSERT_EQ(port.line_settings().baud_rate, 1200);
        start_format(std::string("CommBaudRate=") + c.stored + "\n");
        EXPECT_EQ(port.line_settings().baud_rate, c.expected);
        // A rate that is refused does not keep the port from opening.
        EXPECT_TRUE(port.is_open());
    }
}

// Modes 0, 1 and 4 write their own flow settings, while 2 and 5 leave the ones they find. The DTR
// line is checked apart from the flow's dtr flag because the two do not go together: mode 0 sets
// the flag without raising the line, and mode 4 raises the line with the flag off.
TEST_F(SerialLinkTest, lineConfigurationFollowsTheHandshakeMode) {
    // The flow a hand-edited mode finds on the port: it must be left as it is.
    const FlowSettings earlier{.rts_cts = true, .dtr = false, .rts = false};
    struct Case {
        int mode;
        FlowSettings flow;
        bool dtr_raised;
        // Modes 1 and 5 watch for no events at all. Mode 2 adds the flag character to what mode 0
        // watches, and mode 4 adds CTS.
        unsigned events;
    };
    const Case cases[] = {
        {0, {.rts_cts = false, .dtr = true, .rts = true}, false,
         kEventBreak | kEventLineError | kEventRxChar},
        {1, {.rts_cts = false, .dtr = true, .rts = true}, true, 0},
        {2, earlier, false, kEventBreak | kEventLineError | kEventRxChar | kEventRxFlag},
        {4, {.rts_cts = true, .dtr = false, .rts = true}, true,
         kEventBreak | kEventCts | kEventLineError | kEventRxChar},
        {5, earlier, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        port.close();
        LineSettings line = port.line_settings();
        line.flow = earlier;
        port.configure(line);
        // DTR and the events are put back by hand so that nothing is left from the row before.
        // Mode 4 raises DTR, and mode 5, which follows it, expects it low.
        port.dtr = false;
        port.set_monitored_events(0);
        start_format("CommHandshake=" + std::to_string(c.mode) + "\n");
        EXPECT_EQ(port.line_settings().flow, c.flow);
        EXPECT_EQ(port.dtr, c.dtr_raised);
        EXPECT_EQ(port.monitored_events(), c.events);
    }
}

TEST_F(SerialLinkTest, reopeningPausesThreeHundredMilliseconds) {
    Terminal& s = start_format("");
    const auto before = loop.now_ms();
    s.serial_link().reopen_port();
    EXPECT_EQ(loop.now_ms() - before, 300);
    s.serial_link().close_port();
    s.serial_link().close_port();  // closing a closed port does nothing
    // Counted from the same start: 300 ms for the reopen and 300 ms for the first close. If the
    // second close paused as well, this would be 900.
    EXPECT_EQ(loop.now_ms() - before, 600);
}

TEST_F(SerialLinkTest, failedOpenLeavesThePendingActionPending) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"O1"});
    port.close();
    port.open_fails = true;
    s.transfers().send();
    EXPECT_TRUE(s.transfer().send_start_pending);
    EXPECT_FALSE(s.serial_link().reopen_port());
    EXPECT_TRUE(s.transfer().send_start_pending);
    EXPECT_EQ(port.wire, "");
    // Reset gives the send up and tries the port again: the reset's own reopen stays pending.
    s.transfers().reset();
    EXPECT_FALSE(s.transfer().send_start_pending);
    EXPECT_TRUE(s.transfer().reset_pending);
    EXPECT_FALSE(s.serial_link().reopen_port());
    EXPECT_TRUE(s.transfer().reset_pending);
    port.open_fails = false;
    EXPECT_TRUE(s.serial_link().reopen_port());
    EXPECT_FALSE(s.transfer().reset_pending);
    EXPECT_EQ(port.wire, "");
}

TEST(OpenPurposeTest, aSuccessfulOpenCarriesOutOnePendingActionSendFirstThenReset) {
    struct Case {
        bool send, reset, receive;  // pending before the open
        OpenPurpose purpose;
    };
    const Case cases[] = {
        {true, true, true, OpenPurpose::kStartSend},  // the send starts; the others wait
        {false, true, true, OpenPurpose::kEndReset},  // the reset only clears its flag
        {false, false, true, OpenPurpose::kArmReceive},
        {false, false, false, OpenPurpose::kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.send) + std::to_string(c.reset) + std::to_string(c.receive));
        TransferState t;
        t.send_start_pending = c.send;
        t.reset_pending = c.reset;
        t.receive_start_pending = c.receive;
        EXPECT_EQ(purpose_of_open(t), c.purpose);
    }
}

TEST_F(SerialLinkTest, anOpenCarriesOutWhatItWasFor) {
    // An armed send starts and clears only its own flag; an armed receive says it waits.
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"O1"});
    s.transfers().send();
    EXPECT_FALSE(s.transfer().send_start_pending);
    EXPECT_TRUE(s.transfer().waiting_for_xon);
    s.transfers().reset();
    surface.statuses.clear();
    s.transfers().receive();
    EXPECT_TRUE(status_seen("Waiting For Data"));
    EXPECT_FALSE(s.transfer().receive_start_pending);
}

TEST_F(SerialLinkTest, portEventsAreDeliveredOneAtATime) {
    Terminal& s = start_format("WaitForSignal=1\n");
    std::vector<std::string> program(50, "G1X1");
    load(program);
    int receive_handlers = 0;
    int nested = 0;
    bool inside = false;
    auto& rx = s.serial_link().on_bytes_arrived;
    const auto real = rx;
    rx = [&] {
        ++receive_handlers;
        if (inside) ++nested;
        inside = true;
        real();
        inside = false;
    };
    // The machine chatters during the send that its DC1 started.
    port.after_write = [](testing::FakeSerialPort& p) {
        if (p.wire.size() % 40 == 0) p.receive("\x13\x11");
    };
    s.transfers().send();
    settle();
    ASSERT_TRUE(s.transfer().waiting_for_xon);
    port.receive("\x11");
    loop.process_messages();  // DC1: the whole send runs inside this one event
    settle();
    EXPECT_TRUE(status_seen("Finished Sending"));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(receive_handlers, 1);
    EXPECT_EQ(port.wire.size(), 50u * 6);
}

TEST(PortMapping, mappedPortsAndTheSerialDevices) {
    testing::TempDir dir;
    testing::write_file(dir.file("dnc.ini"),
                        "[Tapehouse]\nPort3=/dev/ttyUSB0\nPort9=/dev/ttyACM7\nPortX=/dev/x\n");
    IniFile ini(dir.file("dnc.ini"));
    EXPECT_EQ(port_device_path(3, ini), "/dev/ttyUSB0");
    // A port without a key falls back to the built-in serial devices, which count from 0: port 1
    // is ttyS0 and port 12 is ttyS11.
    EXPECT_EQ(port_device_path(1, ini), "/dev/ttyS0");
    EXPECT_EQ(port_device_path(12, ini), "/dev/ttyS11");
    // ttyUSB0 is listed once, under the number its key gives it. ttyAMA0 has neither a key nor a
    // ttyS number and is left out, as are Port9, whose device was not among those found, and
    // PortX, which is not a number.
    EXPECT_EQ(list_serial_ports({"/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyAMA0"}, ini),
              (std::vector<PortChoice>{
                  {"1", "/dev/ttyS0"}, {"2", "/dev/ttyS1"}, {"3", "/dev/ttyUSB0"}}));
}

}  // namespace
}  // namespace perfora
