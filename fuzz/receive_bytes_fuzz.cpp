// The receive, fed any bytes from the machine: the whole core on the test suites' fake port and
// virtual clock, Receive pressed, then the input arriving in chunks. The input's first line
// picks the machine format and the chunking, letters with a digit where one is needed:
//     h<0-9>  CommHandshake         s  StripBlankLines=1     t  AfterReceiveTimer=1
//     m       a Mazatrol format     c<0-9>  chunk size (0: all at once)
//     p<0-9>  pause between chunks, in steps of 300 ms   r  Reset halfway through
// and the rest is what the machine sends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "support/fake_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/recording_surface.h"
#include "terminal/terminal.h"
#include "text/code_page.h"
#include "text/control_codes.h"
#include "text/text_buffer.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

struct Options {
    char handshake = '0';
    bool strip_blank_lines = false;
    bool after_receive_timer = false;
    bool mazatrol = false;
    std::size_t chunk = 0;
    int pause_ms = 0;
    bool reset_halfway = false;
};

Options parse_options(std::string_view header) {
    constexpr std::size_t kChunkSizes[] = {0, 1, 2, 3, 7, 16, 64, 133, 600, 5000};
    Options options;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const char letter = header[i];
        const bool digit_follows = i + 1 < header.size() && header[i + 1] >= '0' && header[i + 1] <= '9';
        const int digit = digit_follows ? header[i + 1] - '0' : 0;
        switch (letter) {
            case 'h':
                if (digit_follows) options.handshake = header[i + 1];
                break;
            case 's':
                options.strip_blank_lines = true;
                break;
            case 't':
                options.after_receive_timer = true;
                break;
            case 'm':
                options.mazatrol = true;
                break;
            case 'c':
                options.chunk = kChunkSizes[digit];
                break;
            case 'p':
                options.pause_ms = 300 * digit;
                break;
            case 'r':
                options.reset_halfway = true;
                break;
            default:
                break;
        }
    }
    return options;
}

std::string format_keys(const Options& options) {
    std::string keys = "CommHandshake=";
    keys += options.handshake;
    keys += "\n";
    if (options.strip_blank_lines) keys += "StripBlankLines=1\n";
    if (options.after_receive_timer) keys += "AfterReceiveTimer=1\nAutoReceiveSeconds=2\n";
    if (options.mazatrol) keys += "FileType=2\n";
    return keys;
}

// The longest line the editor can be given: 1000 characters, plus the one or two '%' that are
// kept past the limit because they may end the program.
constexpr std::size_t kLongestLine = 1002;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    const Options options = parse_options(input.substr(0, newline));
    const std::string_view stream = input.substr(newline + 1);
    const std::string shown = escaped(input);

    perfora::fuzz::ScratchFolder& dir = perfora::fuzz::scratch();
    const std::string received_path = dir.file("got.maz");
    std::remove(received_path.c_str());
    perfora::fuzz::write_bytes(dir.file("dnc.ini"),
                               "[Tapehouse]\nLastMachine=Mill\n[Mill]\n" + format_keys(options));

    perfora::testing::RecordingSurface surface;
    perfora::TextBuffer editor;
    perfora::testing::FakeSerialPort port;
    perfora::testing::FakeEventLoop loop;
    loop.on_process_messages = [&port] { port.pump(); };
    perfora::ProductEnvironment environment;
    environment.program_path = dir.file("perfora");
    environment.data_dir_override = dir.path().string();

    auto terminal = std::make_unique<perfora::Terminal>(environment, surface, editor, port, loop);
    terminal->start_up();
    terminal->apply_last_format();
    terminal->window_shown();
    loop.advance(10);
    port.wire.clear();

    if (options.mazatrol) {
        terminal->folders().list_folder(dir.folder());
        terminal->transfers().receive();
        terminal->files().set_save_filename("got.maz");
        terminal->files().confirm_save_as();
    } else {
        terminal->transfers().receive();
    }
    const std::string wire_before = port.wire;

    const std::size_t chunk = options.chunk == 0 ? stream.size() : options.chunk;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        if (options.reset_halfway && at >= stream.size() / 2 && at < stream.size() / 2 + chunk)
            terminal->transfers().reset();
        port.receive(std::string(stream.substr(at, chunk)));
        loop.process_messages();
        loop.advance(options.pause_ms);
    }
    // Every timer that is due by now fires: the end of a receive, the silence timer.
    loop.advance(60000);

    for (int n = 1; n <= editor.line_count(); ++n) {
        const std::string line = editor.line(n);
        check(perfora::is_valid_utf8(line), "a received line reaches the editor as UTF-8", shown);
        check(perfora::utf8_length(line) <= kLongestLine, "a received line is cut at 1000", shown);
        for (char c : line)
            check(c != perfora::kLf && c != perfora::kCr && c != perfora::kNul && c != perfora::kEsc,
                  "line ends, NUL and ESC never reach the editor", shown);
        if (options.strip_blank_lines && !line.empty())
            check(static_cast<unsigned char>(line.front()) > 32 &&
                      static_cast<unsigned char>(line.back()) > 32,
                  "a stripped line has no blanks at its ends", shown);
    }
    if (options.mazatrol) {
        // The file holds blocks as they arrived: nothing the machine did not send.
        check(perfora::fuzz::read_bytes(received_path).size() <= stream.size(),
              "a received Mazatrol file holds only bytes that arrived", shown);
    } else {
        // A text receive answers only with the XOFF and XON around a large chunk.
        const std::string_view wire = port.wire;
        for (char c : wire.substr(std::min(wire_before.size(), wire.size())))
            check(c == perfora::kDc1 || c == perfora::kDc3,
                  "a text receive writes only DC1 and DC3", shown + " wrote " + escaped(port.wire));
    }

    terminal->transfers().reset();
    loop.advance(1000);
    return 0;
}
