#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace perfora {

struct JournalOptions {
    std::string folder;  // the user data folder
    std::string format;  // empty: every format
    std::string since;   // empty: from the first record; else an ISO date or date and time
    bool json = false;   // the stored lines instead of the table
};

// "2026-12-20", "2026-12-20T14:05" or "2026-12-20T14:05:30" (a space for the T too), as the
// text the journal's start times are compared with; nothing for anything else.
std::optional<std::string> journal_since_key(const std::string& text);

// The journal's records, oldest first, as a table or as the stored JSON lines.
int run_journal_command(const JournalOptions& options, std::ostream& out);

}  // namespace perfora
