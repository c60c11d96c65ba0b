// Choosing another machine format: the port follows the format that is now loaded.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"

namespace perfora {
namespace {

// Starts the core on format Haas, switches to a second format, and compares the port with what
// that format asks for. dnc.ini is written before the start, with Haas fixed at COM1, 9600 baud, 7
// data bits, even parity and one stop bit, and each case supplying the keys of Other. The fake
// port counts its closes, which tells a reopened port from one left alone.
class FormatSwitchTest : public testing::TransferFixture {
  protected:
    Terminal& start_two(const std::string& other_keys) {
        testing::write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nLastMachine=Haas\n"
                   "[Haas]\nCommPort=1\nCommBaudRate=9600\nCommParity=E\nCommDataBits=7\n"
                   "CommStopBits=1\nCommHandshake=0\n"
                   "[Other]\n" +
                       other_keys);
        Terminal& s = start();
        // What the start reported is dropped, so a status seen later comes from the switch.
        surface.statuses.clear();
        return s;
    }
};

TEST_F(FormatSwitchTest, anotherLineOrOtherLineSettingsReopenThePortForTheNewFormat) {
    struct Case {
        const char* keys;
        bool reopened;
        LineSettings line;
        const char* status;
    };
    // Only the fourth and first cases set CommHandshake=4, which gives the RTS/CTS flow; a format
    // without the key is expected to have rts_cts as in a default FlowSettings.
    const FlowSettings xon{};
    const FlowSettings cts = rts_cts_flow();
    const Case cases[] = {
        {"CommPort=3\nCommBaudRate=9600\nCommParity=E\nCommDataBits=8\nCommStopBits=1\n"
         "CommHandshake=4\nFileType=2\n",
         true, {3, 9600, 8, 'E', 1, cts}, "Mazatrol- COM3 Ready"},
        {"CommPort=1\nCommBaudRate=4800\nCommParity=E\nCommDataBits=7\nCommStopBits=1\n",
         true, {1, 4800, 7, 'E', 1, xon}, "COM1 Ready"},
        {"CommPort=1\nCommBaudRate=9600\nCommParity=N\nCommDataBits=8\nCommStopBits=2\n",
         true, {1, 9600, 8, 'N', 2, xon}, "COM1 Ready"},
        {"CommPort=1\nCommBaudRate=9600\nCommParity=E\nCommDataBits=7\nCommStopBits=1\n"
         "CommHandshake=4\n",
         true, {1, 9600, 7, 'E', 1, cts}, "COM1 Ready"},
        // The same line with the same settings stays open as it is.
        {"CommPort=1\nCommBaudRate=9600\nCommParity=E\nCommDataBits=7\nCommStopBits=1\n"
         "DefaultExt=.TAP\n",
         false, {1, 9600, 7, 'E', 1, xon}, "COM1 Ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Terminal& s = start_two(c.keys);
        ASSERT_TRUE(port.is_open());
        // Makes sure the case begins on Haas's line, or a port already on the new settings would
        // pass unnoticed.
        ASSERT_EQ(port.line_settings().port_number, 1);
        // The port outlives each case's terminal, so its count runs on through the loop and only
        // the difference belongs to this switch.
        const int closes = port.closes;
        s.formats().store().switch_machine_format("Other");
        EXPECT_TRUE(port.is_open());
        // A reopening is exactly one close followed by an open port; with equal line settings
        // there is no close, even though DefaultExt differs.
        EXPECT_EQ(port.closes - closes, c.reopened ? 1 : 0);
        const LineSettings& line = port.line_settings();
        EXPECT_EQ(line.port_number, c.line.port_number);
        EXPECT_EQ(line.baud_rate, c.line.baud_rate);
        EXPECT_EQ(line.data_bits, c.line.data_bits);
        EXPECT_EQ(line.parity, c.line.parity);
        EXPECT_EQ(line.stop_bits, c.line.stop_bits);
        EXPECT_EQ(line.flow.rts_cts, c.line.flow.rts_cts);
        // The status is expected for the unchanged line too, and the first case, with FileType=2,
        // carries the "Mazatrol- " prefix.
        EXPECT_EQ(surface.last_status(), c.status);
    }
}

}  // namespace
}  // namespace perfora
