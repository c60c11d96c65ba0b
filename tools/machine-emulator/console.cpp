/*
 * Turns the bytes typed at the emulator into commands. LineSplitter gathers chunks of input and
 * gives back whole lines, and parse_command() splits each line into a word and an argument and
 * checks that the two fit together. Once the input has ended, rest() gives up a last line that had
 * no line end.
 */
#include "machine-emulator/console.h"

namespace perfora::machine {

namespace {

// The result points into the caller's text. Carriage returns count as space, so lines ending in CR
// LF parse like the others.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<Command> parse_command(std::string_view line, std::string& error) {
    // Cleared first, so that a blank line can be told from a bad one: both return nothing, but
    // only the bad one leaves a message.
    error.clear();
    line = trimmed(line);
    if (line.empty()) return std::nullopt;
    // Only the first blank separates: "punch my part.nc" gives the word "punch" and the argument
    // "my part.nc". Without a blank the position is npos and the word is the whole line.
    const auto space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space));

    struct Simple {
        std::string_view word;
        Command::Kind kind;
    };
    static constexpr Simple kSimple[] = {{"request", Command::Kind::request},
                                         {"xon", Command::Kind::xon},
                                         {"xoff", Command::Kind::xoff},
                                         {"quit", Command::Kind::quit}};
    for (const Simple& simple : kSimple) {
        if (word != simple.word) continue;
        if (!argument.empty()) {
            error = std::string(word) + " takes no argument";
            return std::nullopt;
        }
        return Command{simple.kind, {}};
    }
    if (word == "punch") {
        if (argument.empty()) {
            error = "punch needs a file";
            return std::nullopt;
        }
        return Command{Command::Kind::punch, std::string(argument)};
    }
    error = "unknown command: " + std::string(word);
    return std::nullopt;
}

// After "xon\nxo" has been fed, the first call returns "xon" and the next returns nothing; "xo"
// waits for the rest of its line.
std::optional<std::string> LineSplitter::next_line() {
    const auto end = pending_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

std::optional<std::string> LineSplitter::rest() {
    if (pending_.empty()) return std::nullopt;
    std::string line = std::move(pending_);
    // A moved-from string has no specified content, so it is emptied explicitly.
    pending_.clear();
    return line;
}

}  // namespace perfora::machine
