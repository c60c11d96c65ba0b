#pragma once

#include <string>
#include <vector>

#include "serial/serial_link.h"
#include "support/terminal_fixture.h"

namespace perfora::testing {

// The core started on a format "Mill" whose settings the test gives as dnc.ini lines, with a
// program in the editor.
class TransferFixture : public TerminalFixture {
  protected:
    Terminal& start_format(const std::string& keys) {
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\n" + keys);
        Terminal& s = start();
        surface.statuses.clear();
        port.wire.clear();
        return s;
    }

    void load(const std::vector<std::string>& lines) {
        editor.clear();
        editor.append_lines(lines);
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> texts;
        for (const auto& s : surface.statuses)
            texts.push_back(s.text);
        return texts;
    }

    bool status_seen(const std::string& text) const {
        for (const auto& s : surface.statuses) {
            if (s.text == text) return true;
        }
        return false;
    }

    static std::string nuls(int n) { return std::string(static_cast<std::size_t>(n), '\0'); }
};

}  // namespace perfora::testing
