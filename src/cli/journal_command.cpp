/*
 * Reads the journal in one folder, keeps the records that pass the format and start-time filters,
 * and prints them in the order read. JSON output passes the stored lines through unchanged, while
 * table cells are cleaned and padded first. A non-empty since text must already be one
 * journal_since_key accepts, because the command dereferences that result unchecked.
 */
#include "cli/journal_command.h"

#include <ostream>
#include <regex>
#include <vector>

#include "serial/send_progress.h"
#include "serial/transfer_journal.h"
#include "text/path_util.h"

namespace perfora {
namespace {

// A journal is anybody's file: what it says must not drive the office's terminal with
// escape sequences or break the table with line ends.
std::string printable(std::string_view text) {
    std::string out;
    // Plain char may be signed: without the cast, UTF-8 bytes above 0x7F would be negative,
    // compare below 0x20 and turn into question marks.
    for (const char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::optional<std::string> journal_since_key(const std::string& text) {
    static const std::regex kForm(R"((\d{4}-\d\d-\d\d)(?:[T ](\d\d:\d\d(?::\d\d)?))?)");
    std::smatch match;
    if (!std::regex_match(text, match, kForm)) return std::nullopt;
    return match[2].matched ? match[1].str() + "T" + match[2].str() : match[1].str();
}

int run_journal_command(const JournalOptions& options, std::ostream& out) {
    const std::string since = options.since.empty() ? "" : *journal_since_key(options.since);
    std::vector<JournalEntry> shown;
    for (auto& entry : TransferJournal(options.folder).read_entries()) {
        if (!options.format.empty() && entry.record.format != options.format) continue;
        // Text order is time order for ISO stamps, and a shorter key sorts before longer text that
        // it begins: "2026-12-20" keeps "2026-12-20T00:00:00".
        if (!since.empty() && entry.record.start_time < since) continue;
        shown.push_back(std::move(entry));
    }
    if (options.json) {
        for (const auto& entry : shown)
            out << entry.line << '\n';
        return 0;
    }
    const std::vector<std::pair<const char*, std::size_t>> columns = {
        {"START (UTC)", 20}, {"DIRECTION", 17}, {"FORMAT", 20}, {"FILE", 20},
        {"LINES", 8},        {"BYTES", 10},     {"TIME", 9},    {"RESULT", 0}};
    std::string heading;
    for (const auto& [name, width] : columns)
        heading += padded(name, width);
    out << heading << '\n';
    for (const auto& entry : shown) {
        const JournalRecord& r = entry.record;
        const std::string file = r.file.empty() ? "-" : name_part(r.file);
        // Nineteen characters reach the seconds, as in "2026-12-20T14:05:30", and leave one blank
        // in the 20-wide column.
        const std::string cells[] = {r.start_time.substr(0, 19),
                                     r.direction,
                                     r.format,
                                     file,
                                     std::to_string(r.lines),
                                     std::to_string(r.bytes),
                                     format_duration(r.duration_ms / 1000),
                                     r.result};
        std::string row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A long cell keeps one blank before the next column.
            std::string cell = printable(cells[i]);
            // Width 0 marks the last column, which gets no trailing blanks. A 25-character cell in
            // a 20-wide column takes 26 and shifts the rest of its row.
            row += columns[i].second > 0 ? padded(cell + " ", columns[i].second) : cell;
        }
        out << row << '\n';
    }
    return 0;
}

}  // namespace perfora
