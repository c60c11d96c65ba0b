/*
 * Stands in for the operator on a server's line. Status and progress are stored and then announced
 * through on_change, while questions are answered at once and logged with the answer given, so the
 * line's thread does not wait for a person.
 */
#include "server/line_surface.h"

#include "config/message_boxes.h"
#include "text/log.h"

namespace perfora {
namespace {

// Keeps a log entry on one line: trailing line ends go, inner ones become blanks, so "a\r\nb\n"
// gives "a", two blanks, "b".
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

void LineSurface::display_status(const std::string& text, StatusMeaning meaning) {
    // Both fields are set before changed(), so the callback reads a matching pair.
    status_ = text;
    meaning_ = meaning;
    changed();
}

int LineSurface::message_box(const std::string& message, const std::string& detail, int kind) {
    // Cancel stands for a kind not named below.
    int answer = kAnswerCancel;
    const char* said = "Cancel";
    if (kind == kBoxWarningOk) {
        answer = kAnswerOk;
        said = "OK";
    } else if (kind == kBoxYesNo || kind == kBoxYesNoSafe) {
        answer = kAnswerNo;
        said = "No";
    }
    log(kServerLog, LogLevel::warning,
        line_ + ": " + one_line(message_box_text(message, detail)) + " [" + said + "]");
    return answer;
}

void LineSurface::show_message(const std::string& text) {
    log(kServerLog, LogLevel::info, line_ + ": " + one_line(text));
}

bool LineSurface::ask_abort(const std::string& text) {
    log(kServerLog, LogLevel::warning, line_ + ": " + one_line(text) + " [Abort]");
    return true;
}

void LineSurface::shell_open(const std::string& file, const std::string&) {
    // A server opens nothing on a desktop it does not have.
    log(kServerLog, LogLevel::info, line_ + ": not opened on a server: " + one_line(file));
}

void LineSurface::display_progress(const std::string& text) {
    progress_ = text;
    changed();
}

void LineSurface::display_port_problem(const std::string& reason) {
    log(kServerLog, LogLevel::warning, line_ + ": " + one_line(reason));
}

}  // namespace perfora
