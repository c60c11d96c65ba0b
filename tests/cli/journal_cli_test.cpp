// perfora-cli journal: the table and the stored lines, filtered by format and start time, on a
// journal that may hold anything.
#include <gtest/gtest.h>

#include "cli/cli_app.h"
#include "cli_run.h"
#include "serial/transfer_journal.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Start and end are the same instant while the duration is 65 seconds, so the 0:01:05 looked for
// in the table can only come from duration_ms. The 120 lines and 2400 bytes are looked for there
// as well.
JournalRecord record(const std::string& start, const std::string& format,
                     const std::string& file, const std::string& result) {
    JournalRecord r;
    r.start_time = start;
    r.end_time = start;
    r.format = format;
    r.port = "/dev/ttyUSB0";
    r.direction = "send";
    r.file = file;
    r.lines = 120;
    r.bytes = 2400;
    r.duration_ms = 65'000;
    r.result = result;
    return r;
}

class JournalCliTest : public ::testing::Test {
  protected:
    // Leaves five lines in the journal, four of them readable. The broken line goes in after the
    // first record and has its own newline, so the records on both sides stay whole and a reader
    // has to step over it to reach the rest.
    JournalCliTest() {
        const JournalRecord records[] = {
            record("2026-12-19T23:59:59.999Z", "Mill", "/nc/O1000.NC", "Finished Sending"),
            record("2026-12-20T08:00:00.000Z", "Lathe", "/nc/O2000.NC", "Send Cancelled"),
            record("2026-12-20T09:30:00.000Z", "Mill", "/nc/O3000.NC",
                   "Serial Port Lost: Comm 1 at line 7"),
        };
        std::string text;
        for (const auto& r : records)
            text += journal_line(r);
        // A line a crash or a hand cut short, and one whose file name would drive the terminal.
        text.insert(text.find('\n') + 1, "{\"start\":\"2026-12-20T07\n");
        text += journal_line(record("2026-12-20T10:00:00.000Z", "Mill",
                                    "/nc/\x1b]0;owned\x07O4000.NC", "Finished Sending"));
        write_file(dir.file("journal.jsonl"), text);
    }

    // args is a copy because the command name goes in front of the options. The data folder is
    // then put before that, giving --data-dir DIR journal and the options.
    testing::CliRun journal(std::vector<std::string> args) {
        args.insert(args.begin(), "journal");
        return testing::run_cli_captured(args, dir.path());
    }

    TempDir dir;
};

TEST_F(JournalCliTest, theTableListsEveryReadableRecordOldestFirst) {
    const auto r = journal({});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> rows;
    std::size_t from = 0;
    while (from < r.out.size()) {
        const std::size_t end = r.out.find('\n', from);
        rows.push_back(r.out.substr(from, end - from));
        from = end + 1;
    }
    // One heading and four records; the broken line gets no row. Stopping here on a wrong count
    // keeps rows[i + 1] below within range.
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[0].rfind("START (UTC)", 0), 0u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"O1000.NC", "Finished Sending"},
        {"O2000.NC", "Send Cancelled"},
        {"O3000.NC", "Serial Port Lost: Comm 1 at line 7"},
        {"?]0;owned?O4000.NC", "Finished Sending"},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::string& row = rows[i + 1];
        // The escape and bell characters of the last file name each show as a question mark, and
        // the printable text between them stays.
        EXPECT_NE(row.find(want[i].first), std::string::npos) << row;
        EXPECT_TRUE(row.ends_with(want[i].second)) << row;
        EXPECT_NE(row.find("0:01:05"), std::string::npos) << row;
        // The spaces on both sides make the count a column of its own, so a 120 inside a longer
        // number doesn't match.
        EXPECT_NE(row.find(" 120 "), std::string::npos) << row;
        EXPECT_NE(row.find(" 2400 "), std::string::npos) << row;
    }
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(JournalCliTest, filtersAndTheStoredLines) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // the records shown, in order
    };
    // --since includes its own instant: 09:30 keeps O3000, which started at 09:30:00.000, and
    // 09:30:01 drops it. A date alone means its midnight, so O1000, a millisecond earlier, is left
    // out. A space may stand for the T, and two filters must both hold. No match gives empty
    // output and code 0.
    const Case cases[] = {
        {{"--json"}, {"/nc/O1000.NC", "/nc/O2000.NC", "/nc/O3000.NC", "/nc/\x1b]0;owned\x07O4000.NC"}},
        {{"--json", "--format", "Lathe"}, {"/nc/O2000.NC"}},
        {{"--json", "--since", "2026-12-20"}, {"/nc/O2000.NC", "/nc/O3000.NC", "/nc/\x1b]0;owned\x07O4000.NC"}},
        {{"--json", "--since", "2026-12-20T09:30"}, {"/nc/O3000.NC", "/nc/\x1b]0;owned\x07O4000.NC"}},
        {{"--json", "--since", "2026-12-20 09:30:01", "--format", "Mill"},
         {"/nc/\x1b]0;owned\x07O4000.NC"}},
        {{"--json", "--format", "Drill"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = journal(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> files;
        std::size_t from = 0;
        while (from < r.out.size()) {
            const std::size_t end = r.out.find('\n', from);
            const std::string line = r.out.substr(from, end - from);
            // Each is the line as stored: it reads back as the record it was.
            const auto parsed = parse_journal_record(line);
            ASSERT_TRUE(parsed.has_value()) << line;
            // Writing the parsed record again must give the same bytes, so a field lost or changed
            // on the way shows up even though only the file name is compared below.
            EXPECT_EQ(journal_line(*parsed), line + "\n");
            files.push_back(parsed->file);
            from = end + 1;
        }
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(JournalCliTest, wrongOptionsAreRefusedAndNoJournalIsAnEmptyList) {
    // Only the first list names its type, because none can be deduced from bare braces. The
    // journal exists during these runs, so the empty output shows that a wrong option stops the
    // command before it prints a record. The hour 9 is refused for lacking its second digit.
    for (const std::vector<std::string> args :
         {std::vector<std::string>{"--since", "yesterday"}, {"--since", "2026-12-20T9:30"},
          {"--since"}, {"--limit", "3"}, {"extra"}}) {
        const auto r = journal(args);
        EXPECT_EQ(r.code, kExitUsage) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("perfora-cli: "), std::string::npos);
    }
    std::filesystem::remove(dir.file("journal.jsonl"));
    const auto r = journal({"--json"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace perfora
