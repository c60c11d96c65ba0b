#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "terminal/terminal.h"
#include "text/text_buffer.h"
#include "support/fake_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/recording_surface.h"
#include "support/temp_dir.h"

namespace perfora::testing {

// The whole core on fakes: a data folder with dnc.ini in a temporary folder, the in-memory
// editor, a recording surface and virtual time. start() runs start-up up to the first show.
class TerminalFixture : public ::testing::Test {
  protected:
    ProductEnvironment environment() const {
        ProductEnvironment env;
        env.program_path = dir.file("perfora");
        env.data_dir_override = dir.path().string();
        return env;
    }

    TerminalFixture() {
        loop.on_process_messages = [this] { port.pump(); };
    }

    Terminal& start(bool shown = true) {
        terminal.reset();  // the old terminal lets go of the port first
        terminal = std::make_unique<Terminal>(environment(), surface, editor, port, loop);
        terminal->start_up();
        terminal->apply_last_format();
        if (shown) {
            terminal->window_shown();
            loop.advance(10);
        }
        return *terminal;
    }

    // Lets the event loop run until the send's line loop has ended, as the window's own loop
    // would: every byte is a turn of the loop, and held feeds wait in virtual time.
    void settle() {
        // Virtual time runs on as far as a large program at a byte a millisecond needs.
        constexpr std::int64_t kLongestSend = 30LL * 24 * 3'600'000;
        ASSERT_TRUE(loop.run_until([this] { return !terminal->engine().line_loop_running(); },
                                   kLongestSend))
            << "the line loop did not end";
    }

    TempDir dir;
    RecordingSurface surface;
    TextBuffer editor;
    FakeSerialPort port;
    FakeEventLoop loop;
    std::unique_ptr<Terminal> terminal;
};

}  // namespace perfora::testing
