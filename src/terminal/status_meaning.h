#pragma once

#include <string_view>

namespace perfora {

// What a status says about the machine line, for the front end to show it by: an operator a
// metre away reads the colour before the words.
enum class StatusMeaning {
    kReady,    // the port is open and nothing runs, or a transfer finished
    kWorking,  // a transfer runs or waits for the machine to begin
    kHeld,     // the machine holds the feed: the program waits, it is not stuck
    kStopped,  // a transfer was cancelled by the operator
    kAlarm,    // the line is lost or a transfer could not run: act now
    kNote,     // anything else (a script's own words, a file saved)
};

// The meaning of a status line, read from the system's own texts; a "Mazatrol- " prefix is
// passed over.
StatusMeaning status_meaning(std::string_view text);

}  // namespace perfora
