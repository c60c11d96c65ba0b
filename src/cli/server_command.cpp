/*
 * Turns the command's words into one JSON request, sends it over the control socket and prints the
 * answer. The words are checked in full before the server is asked, so a usage error ends with
 * code 2 and no request. The answer then goes out as compact JSON or as text made for the verb;
 * status has its own printer. The answer's "ok" decides between exit codes 0 and 1 in both forms.
 */
#include "cli/server_command.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <iomanip>
#include <sstream>

#include "server/control_client.h"

namespace perfora {
namespace {

// A missing key or a value that is no string gives an empty text, which the callers can test for.
std::string text(const QJsonValue& value) {
    return value.toString().toStdString();
}

// Hours, minutes and seconds, the hours neither padded nor wrapped at a day: 3725 gives 3725 /
// 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
std::string duration(qint64 seconds) {
    std::ostringstream out;
    out << seconds / 3600 << ':' << std::setw(2) << std::setfill('0') << seconds / 60 % 60 << ':'
        << std::setw(2) << seconds % 60;
    return out.str();
}

// One line a machine: its name, state and what it is doing, then how the last transfer ended
// and what waits in its queue.
void print_status(const QJsonObject& answer, std::ostream& out) {
    const QJsonArray lines = answer.value("lines").toArray();
    out << text(answer.value("server")) << ": " << lines.size() << " line"
        << (lines.size() == 1 ? "" : "s") << '\n';
    for (const QJsonValue& value : lines) {
        const QJsonObject line = value.toObject();
        const std::string state = text(line.value("state"));
        std::string doing = text(line.value("status"));
        const std::string program = text(line.value("program"));
        const qint64 at = line.value("at_line").toInteger();
        const qint64 count = line.value("line_count").toInteger();
        if (!program.empty()) doing += ": " + program;
        // A missing count reads as 0, so a line without one shows no position.
        if (count > 0) {
            doing += ", line " + std::to_string(at) + " of " + std::to_string(count) + " (" +
                     std::to_string(line.value("percent").toInt()) + "%)";
            const qint64 left = line.value("seconds_left").toInteger();
            // A negative value leaves the remaining time out; zero is shown as "0:00:00 left".
            if (left >= 0) doing += ", " + duration(left) + " left";
        }
        if (state == "held" && line.value("held_seconds").toInteger() > 0)
            doing += ", held " + duration(line.value("held_seconds").toInteger());
        // The columns take 16 + 1 + 9 + 1 = 27 places, the indent of the "last:" and "queue:"
        // lines below. Change the widths together. A longer name or state is not cut but pushes
        // the rest to the right.
        out << std::left << std::setw(16) << text(line.value("line")) << ' ' << std::setw(9)
            << state << ' ' << doing << '\n';
        const std::string last = text(line.value("last_result"));
        if (!last.empty()) out << std::setw(27) << "" << "last: " << last << '\n';
        const QJsonArray queue = line.value("queue").toArray();
        if (!queue.isEmpty()) {
            out << std::setw(27) << "" << "queue:";
            for (const QJsonValue& file : queue)
                out << ' ' << text(file);
            out << '\n';
        }
    }
}

}  // namespace

int run_server_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string socket = default_control_socket();
    bool json = false;
    std::vector<std::string> words;
    // Options may stand before, between or after the words, and the last --socket wins. A --socket
    // with nothing behind it falls through to the unknown options.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--socket" && i + 1 < args.size()) {
            socket = args[++i];
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i].starts_with("--")) {
            err << "perfora-cli: unknown option: " << args[i] << '\n';
            return 2;
        } else {
            words.push_back(args[i]);
        }
    }
    // Prints the usage and hands back the exit code, so a check can return it in one statement.
    const auto wrong = [&](const char* usage) {
        err << "perfora-cli: usage: perfora-cli server " << usage << '\n';
        return 2;
    };
    if (words.empty()) return wrong("status | queue LINE FILE | cancel LINE | pause LINE | resume LINE | reload");
    const std::string& verb = words[0];
    QJsonObject request{{"command", QString::fromStdString(verb)}};
    if (verb == "status" || verb == "reload") {
        if (words.size() != 1) return wrong(verb == "status" ? "status" : "reload");
    } else if (verb == "queue") {
        if (words.size() != 3) return wrong("queue LINE FILE");
        request["line"] = QString::fromStdString(words[1]);
        // The server runs elsewhere in the file system's sense: its working folder is not ours.
        request["file"] = QString::fromStdString(
            std::filesystem::absolute(words[2]).lexically_normal().string());
    } else if (verb == "cancel" || verb == "pause" || verb == "resume") {
        // The joined text is a temporary that lives until the whole statement ends, which is after
        // `wrong` has printed it.
        if (words.size() != 2) return wrong((verb + " LINE").c_str());
        request["line"] = QString::fromStdString(words[1]);
    } else {
        return wrong("status | queue LINE FILE | cancel LINE | pause LINE | resume LINE | reload");
    }
    std::string error;
    // No answer at all is explained by `error`; a request the server turned down comes back as an
    // answer whose own "error" is printed at the end.
    const auto answer = ask_server(socket, request, error);
    if (!answer) {
        err << "perfora-cli: " << error << '\n';
        return 1;
    }
    // The JSON is printed for a refused request too, and the refusal still goes to `err` below.
    if (json) {
        out << QJsonDocument(*answer).toJson(QJsonDocument::Compact).toStdString() << '\n';
    } else if (!answer->value("ok").toBool()) {
        // Said below.
    } else if (verb == "status") {
        print_status(*answer, out);
    } else if (verb == "reload") {
        // The three lines come in this order even when a list is empty, as a bare "added:" for
        // example.
        for (const char* key : {"added", "changed", "removed"}) {
            const QJsonArray names = answer->value(key).toArray();
            out << key << ':';
            for (const QJsonValue& name : names)
                out << ' ' << text(name);
            out << '\n';
        }
        // These messages do not change the exit code by themselves; only "ok" does.
        for (const QJsonValue& e : answer->value("errors").toArray())
            err << "perfora-cli: " << text(e) << '\n';
    } else {
        // Only queue, cancel, pause and resume get here, so the last case is resume. The file is
        // shown as it was typed, not as the absolute path that was sent.
        const std::string done = verb == "queue"    ? "queued " + words[2]
                                 : verb == "cancel" ? "cancelled"
                                 : verb == "pause"  ? "paused"
                                                    : "resumed";
        out << words[1] << ": " << done << '\n';
    }
    if (!answer->value("ok").toBool()) {
        err << "perfora-cli: " << text(answer->value("error")) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace perfora
