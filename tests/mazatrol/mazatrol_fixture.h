#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mazatrol_blocks.h"
#include "support/transfer_fixture.h"

namespace perfora::testing {

// The core on a Mazatrol format, on the fake port and virtual time, with every write to the
// port noted with its moment.
class MazatrolFixture : public TransferFixture {
  protected:
    struct Write {
        std::int64_t at;
        std::string bytes;
        bool operator==(const Write&) const = default;
    };

    MazatrolFixture() {
        port.after_write = [this](FakeSerialPort& p) {
            if (p.wire.size() < seen_) seen_ = 0;
            writes.push_back({loop.now_ms(), p.wire.substr(seen_)});
            seen_ = p.wire.size();
        };
    }

    // A character delay that must not touch the block protocol.
    Terminal& start_mazatrol() {
        Terminal& s = start_format("FileType=2\nCommHandshake=0\nPunchWait=20\n");
        clear_writes();
        return s;
    }

    void clear_writes() {
        port.wire.clear();
        writes.clear();
        seen_ = 0;
    }

    // The control's bytes arrive in one read; what the terminal does at once or from its loop
    // timer follows.
    void machine_says(const std::string& bytes) {
        port.receive(bytes);
        loop.process_messages();
        loop.advance(1);
    }

    // The bytes of each write since the last clear.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const Write& w : writes)
            out.push_back(w.bytes);
        return out;
    }

    int item_index(Terminal& s, const std::string& name) const {
        const auto& items = s.browser().items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].text == name) return static_cast<int>(i);
        }
        return -1;
    }

    // The operator taps the file in the browser's listing of the test folder.
    void select(Terminal& s, const std::string& name) {
        s.folders().list_folder(dir.folder());
        const int index = item_index(s, name);
        ASSERT_GE(index, 0) << name;
        s.folders().file_tapped(index);
    }

    // Receive pressed and the Save Mazatrol To box confirmed with `name`.
    void start_receive(Terminal& s, const std::string& name) {
        s.folders().list_folder(dir.folder());
        s.transfers().receive();
        s.files().set_save_filename(name);
        s.files().confirm_save_as();
        clear_writes();
    }

    // The operator presses Reset while the terminal pauses before its next answer: at the
    // first pump that delivers no bytes of the control.
    void reset_during_the_next_pause() {
        loop.on_process_messages = [this] {
            const bool bytes_due = !port.input.empty();
            port.pump();
            if (bytes_due) return;
            loop.on_process_messages = [this] { port.pump(); };
            terminal->transfers().reset();
        };
    }

    static std::string mazatrol(const std::string& text) { return "Mazatrol- " + text; }

    std::vector<Write> writes;

  private:
    std::size_t seen_ = 0;
};

}  // namespace perfora::testing
