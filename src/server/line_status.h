#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QJsonObject>

namespace perfora {

// What a machine line of the DNC server is doing, as the office sees it: the control socket's
// status answer, the MQTT state message, the dashboard's tile and the MTConnect adapter are all
// made from this one value. A line's thread fills it in; the server hands copies to whoever
// shows it, on the server's own thread.
enum class LineState {
    kIdle,       // listening: a program punched or a request is taken in
    kWaiting,    // a send armed for the machine's start, or a request's answer in its delay
    kSending,
    kHeld,       // a send stopped by the machine (XOFF, CTS) or paused
    kReceiving,
    kError,      // the port cannot be opened or was lost; the line tries again
    kStopped,    // paused from the office while idle: no send starts; punched programs still come in
};

// The word that names the state in every status message: "idle", "waiting", "sending",
// "held", "receiving", "error", "stopped".
std::string_view line_state_word(LineState state);

struct LineStatus {
    std::string line;    // the line's name in the server's configuration
    std::string format;  // the machine format it serves
    std::string port;    // the device or address it opens
    LineState state = LineState::kIdle;
    std::string status;   // the line's status text, as the window would show it
    std::string program;  // the file being sent or received; empty when none
    std::int64_t at_line = 0;      // line n of ...
    std::int64_t line_count = 0;   // ... N, of the send under way
    int percent = 0;
    std::int64_t seconds_left = -1;  // of the send under way; -1 not known
    std::int64_t held_seconds = 0;   // how long the send has been held, while it is
    std::string last_result;         // how the last transfer ended
    std::vector<std::string> queue;  // programs waiting for this line, first first
    std::int64_t changed_ms = 0;     // when any of the above last changed (Unix time, ms)

    bool operator==(const LineStatus&) const = default;
};

// {"line":..,"format":..,"port":..,"state":"sending","status":..,"program":..,"at_line":n,
//  "line_count":N,"percent":p,"seconds_left":s,"held_seconds":h,"last_result":..,
//  "queue":[..],"time":"2027-01-05T10:22:01.250Z"}
QJsonObject to_json(const LineStatus& status);

// Whoever shows the lines' state. Called on the server's thread, never from a line's; an
// implementation must not block it (a broker that is slow is the publisher's own problem).
class LineStatusListener {
  public:
    virtual ~LineStatusListener() = default;
    // A line's state changed, or the line was added or changed by a reload.
    virtual void line_changed(const LineStatus& status) = 0;
    // A reload took the line out of the configuration.
    virtual void line_removed(const std::string& line) = 0;
    // A transfer on the line ended: its journal record, one JSON object as the journal holds it.
    virtual void transfer_ended(const std::string& line, const std::string& journal_record) = 0;
};

}  // namespace perfora
