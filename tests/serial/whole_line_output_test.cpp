// A send to a sink port (the capture port of a dry run) writes a line at a time; it must put
// exactly the bytes on the wire that the byte-at-a-time send puts there, for every format.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/capture_port.h"
#include "support/fake_event_loop.h"
#include "support/recording_surface.h"
#include "support/temp_dir.h"
#include "terminal/terminal.h"
#include "text/program_text.h"
#include "text/text_buffer.h"

namespace perfora {
namespace {

using testing::write_file;

// The same capture, but one that does not say it is a sink: the send goes byte by byte to it.
class ByteCapturePort : public CapturePort {
  public:
    bool is_sink() const override { return false; }
};

// Counts the writes, to tell which way the send went.
template <class Port>
class CountingPort : public Port {
  public:
    WriteResult write(std::string_view bytes) override {
        ++writes;
        return Port::write(bytes);
    }
    int writes = 0;
};

struct Sent {
    std::string wire;
    std::string status;
    int writes = 0;
};

class WholeLineOutputTest : public ::testing::Test {
  protected:
    // Sends `program` (a file's bytes) on a format "Mill" with the given dnc.ini keys, as the
    // dry run does (a start line named by the front end, nobody to give the signal).
    template <class Port>
    Sent send(const std::string& keys, const std::string& program, int start_line) {
        write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nLastMachine=Mill\nLargeProgramMB=1\n[Mill]\nWaitForSignal=0\n" +
                       keys);
        const std::string path = dir.file("p.nc").string();
        write_file(path, program);
        ProductEnvironment env;
        env.program_path = dir.file("perfora");
        env.data_dir_override = dir.path().string();
        testing::RecordingSurface surface;
        TextBuffer buffer;
        ProgramText editor{buffer};
        CountingPort<Port> port;
        testing::FakeEventLoop loop;
        Terminal terminal(env, surface, editor, port, loop);
        terminal.journal().set_folder("");
        terminal.start_up();
        terminal.apply_last_format();
        if (!terminal.files().load_large_program(path)) editor.load_file(path);
        terminal.files().set_current_file(path);
        terminal.transfers().send(start_line);
        EXPECT_TRUE(loop.run_until([&] { return !terminal.engine().line_loop_running(); }));
        return {port.wire, surface.last_status(), port.writes};
    }

    testing::TempDir dir;
};

std::string every_byte_line() {
    std::string line = "(";
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') line.push_back(static_cast<char>(b));
    }
    return line + ")";
}

TEST_F(WholeLineOutputTest, aSinkGetsTheBytesOfTheByteAtATimeSendInALineAtATime) {
    write_file(dir.file("feed.lua"),
               "local f = GetValue_S('F', GetIOLine())\n"
               "if f ~= -9999.9999 then SetIOLine(ChangeV_S('F', f, f * 0.8, 1, GetIOLine())) end\n"
               "if GetIOLine() == 'DROP' then SetIOLine('') end\n");
    write_file(dir.file("stop.lua"), "if GetIOLine() == 'M30' then Stop('Broken tool') end\n");
    const std::string feed = "OutputFilter=" + dir.file("feed.lua").string() + "\n";
    const std::string stop = "OutputFilter=" + dir.file("stop.lua").string() + "\n";

    // Control bytes (DC1 and DC3 among them), 255, the "$" before "%" that asks for the NUL
    // leader, blank and space-only lines, and every kind of line end, in the editor and read
    // from the file as a large program (above LargeProgramMB=1).
    const std::string mixed = "%\r\n$PARAM%\r\nO1 (\x11\x13\x01\x7F\xFF)\r\n\r\n  \r\nG1X1F100\rDROP\n"
                              "\x13\r\n" + every_byte_line() + "\r\n\rM30\r\nG0X0\n%";
    std::string large;
    for (int n = 0; large.size() < (3u << 19); ++n) {
        large += "N" + std::to_string(n) + " G01 X" + std::to_string(n % 977) + " F" +
                 std::to_string(100 + n % 50) + (n % 7 == 0 ? "\r" : n % 5 == 0 ? "\n" : "\r\n");
        if (n % 1000 == 0) large += "\r\n\x13\xFF\x11\r\n";
    }
    large += mixed;

    struct Case {
        const char* what;
        std::string keys;
        std::string program;
        int start_line = 0;
    };
    const Case cases[] = {
        {"XON/XOFF", "CommHandshake=0\n", mixed},
        {"start on XON", "CommHandshake=1\n", mixed},
        {"CTS, no after-file string there", "CommHandshake=4\nAfterString=M30<13><10>\n", mixed},
        {"character delay", "PunchWait=3\n", mixed},
        {"blank lines stripped, after-file string",
         "StripBlankLines=1\nAfterString=M30<13><10><255><0>\n", mixed},
        {"output filter", feed, mixed},
        {"output filter, blank lines stripped", feed + "StripBlankLines=1\n", mixed},
        {"a script's Stop ends the send", stop, mixed},
        {"start line", "AfterString=%\n", mixed, 4},
        {"start line past the end", "AfterString=%\n", mixed, 99},
        {"large program", "AfterString=%\n", large},
        {"large program from a start line, filtered, stripped",
         feed + "StripBlankLines=1\nCommHandshake=1\n", large, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Sent bytewise = send<ByteCapturePort>(c.keys, c.program, c.start_line);
        const Sent whole = send<CapturePort>(c.keys, c.program, c.start_line);
        EXPECT_EQ(whole.wire, bytewise.wire);
        EXPECT_EQ(whole.status, bytewise.status);
        ASSERT_GT(bytewise.wire.size(), 0u);
        // Byte by byte is a write a byte (the after-file string goes in one); the sink had a
        // write a line.
        if (bytewise.writes > 10) {
            EXPECT_LT(whole.writes * 4, bytewise.writes);
        }
    }
}

}  // namespace
}  // namespace perfora
