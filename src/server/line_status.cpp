/*
 * Turns a line's status into what the office is shown: one fixed word for its state and one JSON
 * object for the whole LineStatus. The object takes its state word from line_state_word, so the
 * two agree.
 */
#include "server/line_status.h"

#include <QDateTime>
#include <QJsonArray>

namespace perfora {

std::string_view line_state_word(LineState state) {
    switch (state) {
        case LineState::kIdle: return "idle";
        case LineState::kWaiting: return "waiting";
        case LineState::kSending: return "sending";
        case LineState::kHeld: return "held";
        case LineState::kReceiving: return "receiving";
        case LineState::kError: return "error";
        case LineState::kStopped: return "stopped";
    }
    // Reached only by a value outside the enumeration, since each named state returns above.
    return "error";
}

QJsonObject to_json(const LineStatus& s) {
    const auto text = [](const std::string& t) { return QString::fromStdString(t); };
    QJsonArray queue;
    for (const auto& file : s.queue) queue.append(text(file));
    QJsonObject o;
    o["line"] = text(s.line);
    o["format"] = text(s.format);
    o["port"] = text(s.port);
    o["state"] = QString::fromLatin1(line_state_word(s.state).data(),
                                     static_cast<qsizetype>(line_state_word(s.state).size()));
    o["status"] = text(s.status);
    o["program"] = text(s.program);
    // On 64-bit Linux std::int64_t is long but qint64 is long long; the cast picks one QJsonValue
    // constructor.
    o["at_line"] = static_cast<qint64>(s.at_line);
    o["line_count"] = static_cast<qint64>(s.line_count);
    o["percent"] = s.percent;
    o["seconds_left"] = static_cast<qint64>(s.seconds_left);
    o["held_seconds"] = static_cast<qint64>(s.held_seconds);
    o["last_result"] = text(s.last_result);
    o["queue"] = queue;
    // In UTC with milliseconds: 1250 gives "1970-01-01T00:00:01.250Z".
    o["time"] = QDateTime::fromMSecsSinceEpoch(s.changed_ms, Qt::UTC)
                    .toString(Qt::ISODateWithMs);
    return o;
}

}  // namespace perfora
