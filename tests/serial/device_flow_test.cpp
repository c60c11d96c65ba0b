// Where the stop on the machine's XOFF happens: in the terminal, which must see a DC3 that
// comes between its look at the input and the byte; or in the device (XonXoffInDevice=1), where
// the send holds while its output does not drain. And the hint when a network's round trip lets
// a terminal that stops itself slip more than a control takes.
#include <gtest/gtest.h>

#include "serial/transfer_journal.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;

class DeviceFlowTest : public testing::TransferFixture {
  protected:
    std::vector<JournalRecord> records() const {
        return TransferJournal(terminal->user_data_folder()).read_all();
    }
};

const std::vector<std::string> kProgram = {"N10G1X10.Y20.", "N20G1X30.Y40.", "N30M30"};
const std::string kWire = "N10G1X10.Y20.\r\nN20G1X30.Y40.\r\nN30M30\r\n";

// The DC3 lands after the engine has read the input and before the port writes: the byte must
// wait for the DC1, as one the DC3 came before.
TEST_F(DeviceFlowTest, aDc3ThatComesBetweenTheLookAndTheWriteHoldsTheByte) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load(kProgram);
    std::vector<std::int64_t> write_times;
    std::int64_t resume_at = -1;
    bool dc3_sent = false;
    port.before_paced_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 10 && !dc3_sent) {
            dc3_sent = true;
            p.receive("\x13");
            resume_at = loop.now_ms() + 100;
        }
    };
    port.after_write = [&](FakeSerialPort&) { write_times.push_back(loop.now_ms()); };
    loop.on_process_messages = [&] {
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, kWire);
    ASSERT_GT(write_times.size(), 10u);
    EXPECT_GE(write_times[10] - write_times[9], 100);
    EXPECT_EQ(surface.last_status(), "Finished Sending");
}

// Under the hardware handshake nothing reads the input between two bytes: input that waits
// must not hold the send back.
TEST_F(DeviceFlowTest, underCtsTheMachinesChatterDoesNotHoldTheBytes) {
    Terminal& s = start_format("WaitForSignal=0\nCommHandshake=4\n");
    load(kProgram);
    port.before_paced_write = [](FakeSerialPort& p) { p.input = "?"; };
    port.after_write = [](FakeSerialPort& p) { p.input = "?"; };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, kWire);
    EXPECT_EQ(surface.last_status(), "Finished Sending");
}

TEST_F(DeviceFlowTest, theFormatsChoicePutsXonXoffInTheDeviceOnlyUnderTheSoftwareHandshake) {
    struct Case {
        const char* keys;
        bool in_device;
    };
    const Case cases[] = {
        {"", false},
        {"XonXoffInDevice=1\n", true},
        {"XonXoffInDevice=0\n", false},
        {"XonXoffInDevice=1\nCommHandshake=4\n", false},  // CTS: the driver's own handshake
        {"XonXoffInDevice=1\nCommHandshake=1\n", false},  // DC3 never stops mode 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        start_format(c.keys);
        EXPECT_EQ(port.line_settings().flow.xon_xoff_in_device, c.in_device);
    }
}

// The device keeps the machine's DC3 (or passes it on: the terminal leaves the stopping to
// the device either way) and stops the output; the send sees its bytes not taken, shows the
// hold as a machine's hold, and goes on with the byte that waited once the device lets it.
TEST_F(DeviceFlowTest, withXonXoffInTheDeviceTheSendHoldsWhileTheOutputDoesNotDrain) {
    for (const bool dc3_reaches_us : {false, true}) {
        SCOPED_TRACE(dc3_reaches_us ? "the DC3 passed on" : "the DC3 kept by the device");
        Terminal& s = start_format("WaitForSignal=0\nXonXoffInDevice=1\n");
        load(kProgram);
        std::vector<std::int64_t> write_times;
        std::int64_t release_at = -1;
        port.after_write = [&](FakeSerialPort& p) {
            write_times.push_back(loop.now_ms());
            if (p.wire.size() == 10) {
                p.device_holds = true;
                if (dc3_reaches_us) p.receive("\x13");
                release_at = loop.now_ms() + 4000;
            }
        };
        loop.on_process_messages = [&] {
            if (release_at >= 0 && loop.now_ms() >= release_at) {
                release_at = -1;
                port.device_holds = false;  // no DC1 reaches us: the device keeps it
            }
            port.pump();
        };
        s.transfers().send();
        settle();
        port.after_write = nullptr;
        EXPECT_EQ(port.wire, kWire);
        ASSERT_GT(write_times.size(), 10u);
        EXPECT_GE(write_times[10] - write_times[9], 4000);
        EXPECT_TRUE(status_seen("Held by Machine 0:00:03"));
        // The lamp goes dark with the hold and lights again after it.
        ASSERT_GE(surface.xon.size(), 2u);
        EXPECT_FALSE(surface.xon[surface.xon.size() - 2]);
        EXPECT_TRUE(surface.xon.back());
        EXPECT_EQ(surface.last_status(), "Finished Sending");
        const auto journal = records();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().holds, 1);
        EXPECT_GE(journal.back().held_ms, 4000);
        std::filesystem::remove(TransferJournal(terminal->user_data_folder()).file_path(0));
    }
}

// 9600 7E2 is 872.7 characters a second: a 40 ms round trip lets 35 slip, 10 ms lets 9.
TEST_F(DeviceFlowTest, aRoundTripThatLetsMoreThanTenSlipIsSaidOnceAndJournalled) {
    struct Case {
        const char* keys;
        std::optional<double> round_trip_ms;
        std::optional<std::int64_t> slip;
    };
    const Case cases[] = {
        {"", 40.0, 35},
        {"", 10.0, std::nullopt},
        {"", std::nullopt, std::nullopt},            // a local port has no network
        {"XonXoffInDevice=1\n", 40.0, std::nullopt},  // the device does not wait for it
        {"CommHandshake=4\n", 40.0, std::nullopt},    // nor does CTS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + std::to_string(c.round_trip_ms.value_or(-1)));
        std::filesystem::remove(TransferJournal(dir.folder()).file_path(0));
        Terminal& s = start_format(std::string("WaitForSignal=0\nCommBaudRate=9600\n") + c.keys);
        std::vector<std::string> lines;
        for (int n = 1; n <= 900; ++n)
            lines.push_back("N" + std::to_string(n * 10) + "G1X" + std::to_string(n));
        load(lines);
        port.round_trip = c.round_trip_ms;
        // The machine's line takes its time: a byte a character at 9600.
        port.after_write = [&](FakeSerialPort&) { loop.advance(1); };
        surface.progress.clear();
        s.transfers().send();
        settle();
        port.after_write = nullptr;
        const std::string hint = "The network's delay allows 35 characters after XOFF: set "
                                 "XON/XOFF in the device";
        // Said once: one run of refreshes in a row, for a few seconds, then the progress again.
        const auto first = std::find(surface.progress.begin(), surface.progress.end(), hint);
        EXPECT_EQ(first != surface.progress.end(), c.slip.has_value());
        if (first != surface.progress.end()) {
            const auto after = std::find_if(first, surface.progress.end(),
                                            [&](const std::string& t) { return t != hint; });
            EXPECT_EQ(std::find(after, surface.progress.end(), hint), surface.progress.end());
            EXPECT_NE(after, surface.progress.end());
        }
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].xoff_slip_estimate, c.slip);
        EXPECT_EQ(journal_line(journal[0]).find("xoff_slip_estimate") != std::string::npos,
                  c.slip.has_value());
    }
}

}  // namespace
}  // namespace perfora
