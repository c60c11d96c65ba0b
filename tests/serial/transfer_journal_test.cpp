// The journal files: one whole line a record, rotation at its size limit keeping five files,
// and a reader that survives whatever it finds in them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "serial/transfer_journal.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Nearly every field gets a value of its own, so one lost on the way through the file shows up.
// The two digests have the 64 characters of a SHA-256 in hex but different letters, so swapping
// them would be noticed too.
JournalRecord record(const std::string& file, const std::string& result = "Finished Sending") {
    JournalRecord r;
    r.start_time = "2026-12-20T10:00:00.000Z";
    r.end_time = "2026-12-20T10:00:05.000Z";
    r.format = "Mill";
    r.port = "/dev/ttyUSB0";
    r.direction = std::string{kDirectionSend};
    r.file = file;
    r.file_state = std::string{kFileAsOnDisk};
    r.file_size = 42;
    r.file_sha256 = std::string(64, 'a');
    r.wire_sha256 = std::string(64, 'b');
    r.lines = 3;
    r.bytes = 40;
    r.start_line = 1;
    r.stop_line = 3;
    r.holds = 2;
    r.held_ms = 1500;
    r.result = result;
    r.duration_ms = 5000;
    return r;
}

// Reduces records to their file names in the order read, so one comparison checks which records
// came back and in what order.
std::vector<std::string> files_of(const std::vector<JournalRecord>& records) {
    std::vector<std::string> files;
    for (const auto& r : records)
        files.push_back(r.file);
    return files;
}

TEST(TransferJournalTest, aRecordIsOneLineThatReadsBackWhole) {
    TempDir dir;
    const TransferJournal journal(dir.folder());
    JournalRecord sent = record("/nc/O1234.NC");
    sent.delivery_not_known = true;
    JournalRecord received = record("");
    received.direction = std::string{kDirectionReceive};
    received.file_size.reset();
    received.ended_by_silence = true;
    std::string error;
    ASSERT_TRUE(journal.append(sent, error)) << error;
    ASSERT_TRUE(journal.append(received, error)) << error;

    const std::string text = read_file(journal.file_path(0));
    EXPECT_EQ(text, journal_line(sent) + journal_line(received));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    const auto records = journal.read_all();
    ASSERT_EQ(records.size(), 2u);
    const auto& a = records[0];
    for (const auto& [got, want] : {std::pair{a.start_time, sent.start_time},
                                    {a.end_time, sent.end_time},
                                    {a.format, sent.format},
                                    {a.port, sent.port},
                                    {a.direction, sent.direction},
                                    {a.file, sent.file},
                                    {a.file_state, sent.file_state},
                                    {a.file_sha256, sent.file_sha256},
                                    {a.wire_sha256, sent.wire_sha256},
                                    {a.result, sent.result}}) {
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(a.file_size, sent.file_size);
    for (const auto& [got, want] :
         {std::pair{a.lines, sent.lines}, {a.bytes, sent.bytes}, {a.start_line, sent.start_line},
          {a.stop_line, sent.stop_line}, {a.holds, sent.holds}, {a.held_ms, sent.held_ms},
          {a.duration_ms, sent.duration_ms}}) {
        EXPECT_EQ(got, want);
    }
    EXPECT_FALSE(a.ended_by_silence);
    EXPECT_TRUE(records[1].ended_by_silence);
    EXPECT_NE(text.find(R"("delivery":"not known")"), std::string::npos);
    EXPECT_TRUE(a.delivery_not_known);
    EXPECT_FALSE(records[1].delivery_not_known);
    EXPECT_FALSE(records[1].file_size.has_value());
    EXPECT_EQ(records[1].file, "");
}

TEST(TransferJournalTest, rotatesAtTheLimitKeepingFiveFiles) {
    TempDir dir;
    const TransferJournal journal(dir.folder());
    // Older files as a long run of transfers left them: each older file holds one marker.
    for (int age = 1; age < TransferJournal::kKeptFiles; ++age) {
        write_file(journal.file_path(age), journal_line(record("age" + std::to_string(age))));
    }
    // The current file just short of the limit, then one record that does not fit.
    const std::string line = journal_line(record("current"));
    std::string full;
    // Stops while `full` is still within the limit but has no room for another `line`, so the file
    // is valid as it stands and the next append has to rotate it.
    while (full.size() + line.size() <= TransferJournal::kRotateBytes)
        full += line;
    write_file(journal.file_path(0), full);
    std::string error;
    ASSERT_TRUE(journal.append(record("next"), error)) << error;

    EXPECT_EQ(read_file(journal.file_path(0)), journal_line(record("next")));
    EXPECT_EQ(read_file(journal.file_path(1)), full);
    // Each older file moved one on; the oldest one was dropped, and no sixth file appeared.
    for (int age = 2; age < TransferJournal::kKeptFiles; ++age) {
        EXPECT_EQ(read_file(journal.file_path(age)),
                  journal_line(record("age" + std::to_string(age - 1))));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("journal.5.jsonl")));
    std::size_t files = 0;
    // Counting every entry in the folder also catches a leftover under a name the checks above do
    // not ask for.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, static_cast<std::size_t>(TransferJournal::kKeptFiles));

    const auto records = journal.read_all();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().file, "age3");  // oldest first
    EXPECT_EQ(records.back().file, "next");
    // Three markers survive, `full` is made of whole copies of `line` so the division is exact,
    // and the last 1 is the record that caused the rotation.
    EXPECT_EQ(records.size(), 3 + full.size() / line.size() + 1);

    // A file below the limit takes the next record without rotating.
    ASSERT_TRUE(journal.append(record("after"), error)) << error;
    // A second rotation would have put the file holding "next" here in place of `full`.
    EXPECT_EQ(read_file(journal.file_path(1)), full);
}

// What a journal file holds, a line a record, each named by the start of its file name (up to
// the first '-'); a line that is not a whole record, or not `line_size` long with its line
// feed, shows as "broken".
std::vector<std::string> tags_in(const std::string& path, std::size_t line_size = 0) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return {"missing"};
    const std::string text = read_file(path);
    std::vector<std::string> tags;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        const auto parsed = parse_journal_record(std::string_view(text).substr(from, stop - from));
        const bool whole = parsed && end != std::string::npos &&
                           (line_size == 0 || stop + 1 - from == line_size);
        tags.push_back(whole ? parsed->file.substr(0, parsed->file.find('-', 4)) : "broken");
        from = stop + 1;
    }
    return tags;
}

TEST(TransferJournalTest, manyProcessesWritingAtOnceRotateOncePerCrossingAndLoseNothing) {
    TempDir dir;
    const TransferJournal journal(dir.folder());
    for (int age = 1; age < TransferJournal::kKeptFiles; ++age) {
        write_file(journal.file_path(age), journal_line(record("age" + std::to_string(age))));
    }
    // Records of one length: how many lines a file takes before it is moved on is then the
    // same whatever order the writers came in, and the files can be checked line by line.
    // They are long so that the writers cross the limit twice with a few hundred records.
    const auto tag = [](int writer, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "w%02d-%04d", writer, n);
        return std::string(text);
    };
    const auto tagged = [&](int writer, int n) {
        return record(tag(writer, n) + "-" + std::string(32000, 'x'));
    };
    const std::size_t line_size = journal_line(tagged(0, 0)).size();
    const std::size_t per_file = TransferJournal::kRotateBytes / line_size;
    // The current file two records short of the limit, filled by an earlier writer (99).
    std::string before;
    std::vector<std::string> before_tags;
    for (int n = 0; before_tags.size() + 2 < per_file; ++n) {
        before += journal_line(tagged(99, n));
        before_tags.push_back(tag(99, n));
    }
    write_file(journal.file_path(0), before);

    constexpr int kWriters = 16;
    constexpr int kEach = 25;
    static_assert(kWriters < 99);
    // The writers wait at a pipe until it is closed, so that they all start at once.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int failed = 0;
            for (int n = 0; n < kEach; ++n) {
                std::string error;
                if (!journal.append(tagged(w, n), error)) ++failed;
            }
            ::_exit(failed);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed: " << status;
    }

    // Two crossings, two rotations: the oldest two files were dropped and the next two moved
    // on by exactly two places, and no file appeared beside them.
    EXPECT_EQ(tags_in(journal.file_path(4)), std::vector<std::string>{"age2"});
    EXPECT_EQ(tags_in(journal.file_path(3)), std::vector<std::string>{"age1"});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, static_cast<std::size_t>(TransferJournal::kKeptFiles));

    // The file that was current starts as it was; each full file is as full as one writer
    // alone would have made it; every line is whole; every record is there once, and each
    // writer's in the order it wrote them.
    const std::size_t total = before_tags.size() + kWriters * kEach;
    ASSERT_GT(total, 2 * per_file);
    ASSERT_LT(total, 3 * per_file);
    const std::size_t want_lines[] = {total - 2 * per_file, per_file, per_file};
    std::vector<std::string> all;
    for (int age = 2; age >= 0; --age) {
        const auto tags = tags_in(journal.file_path(age), line_size);
        EXPECT_EQ(tags.size(), want_lines[age]) << "journal file " << age;
        all.insert(all.end(), tags.begin(), tags.end());
    }
    ASSERT_GE(all.size(), before_tags.size());
    EXPECT_TRUE(std::equal(before_tags.begin(), before_tags.end(), all.begin()));
    std::map<std::string, std::vector<std::string>> by_writer;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before_tags.size()); it != all.end();
         ++it)
        by_writer[it->substr(0, 3)].push_back(*it);
    EXPECT_EQ(by_writer.size(), static_cast<std::size_t>(kWriters));
    for (int w = 0; w < kWriters; ++w) {
        std::vector<std::string> want;
        for (int n = 0; n < kEach; ++n)
            want.push_back(tag(w, n));
        EXPECT_EQ(by_writer[tag(w, 0).substr(0, 3)], want);
    }
}

TEST(TransferJournalTest, theReaderSkipsWhatIsNotAWholeRecordOfOurs) {
    TempDir dir;
    const TransferJournal journal(dir.folder());
    const std::string good = journal_line(record("good"));
    std::string broken_line = journal_line(record("cut"));
    broken_line.resize(broken_line.size() / 2);
    // Start and direction are there but the result is not, and that alone makes the reader skip
    // the line.
    const std::string no_result = "{\"start\":\"2026-12-20T10:00:00.000Z\",\"direction\":\"send\"}\n";
    // Start, direction and result are proper strings, so this line does count as a record; only
    // its other values are of the wrong kind.
    const std::string wrong_types =
        "{\"start\":\"2026\",\"direction\":\"send\",\"result\":\"R\",\"lines\":\"many\","
        "\"file\":7,\"file_size\":-1.5}\n";
    std::string unfinished = journal_line(record("no line feed"));
    unfinished.pop_back();  // a writer that died before its line feed
    // Good records stand both before and after the damage, so the reader has to find the next line
    // start after each bad piece, even after the overlong line and the NUL byte. The unfinished
    // record is complete but for its line feed and still must not count.
    write_file(journal.file_path(0), good + broken_line + "\n" + "garbage\n" + no_result + "\n" +
                                         std::string(TransferJournal::kLongestLine + 10, '{') +
                                         "\n" + wrong_types + std::string("\0\xff\n", 3) +
                                         good + unfinished);
    const auto records = journal.read_all();
    // The empty name in the middle is the record with the wrong types: its "file" was the number
    // 7, which reads as missing.
    ASSERT_EQ(files_of(records), (std::vector<std::string>{"good", "", "good"}));
    // Values of the wrong kind read as missing, never as something else.
    EXPECT_EQ(records[1].lines, 0);
    EXPECT_FALSE(records[1].file_size.has_value());
    EXPECT_EQ(records[1].result, "R");

    // A folder or a FIFO where an older file should be is passed over, never opened.
    std::filesystem::create_directory(journal.file_path(1));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that tried
    // would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo(journal.file_path(2).c_str(), 0600), 0);
    EXPECT_EQ(journal.read_all().size(), 3u);
}

TEST(TransferJournalTest, aFileGrownFarPastTheRotationSizeIsReadOnlyAsFarAsWeWriteOne) {
    TempDir dir;
    const TransferJournal journal(dir.folder());
    const std::string first = journal_line(record("first"));
    std::string text = first;
    // Each filler line is 1024 bytes with its line feed and short enough to be skipped singly, so
    // only a limit on the bytes read can keep "beyond" from being found.
    const std::string filler = std::string(1023, 'x') + "\n";
    while (text.size() < 2 * static_cast<std::size_t>(TransferJournal::kRotateBytes))
        text += filler;
    text += journal_line(record("beyond"));
    write_file(journal.file_path(0), text);
    EXPECT_EQ(files_of(journal.read_all()), std::vector<std::string>{"first"});
}

TEST(TransferJournalTest, aJournalThatCannotBeWrittenSaysWhy) {
    TempDir dir;
    std::string error;
    // append() does not create missing folders; its error must give both the file's name and the
    // system's reason.
    const TransferJournal missing(dir.folder() + "no/such/folder/");
    EXPECT_FALSE(missing.append(record("a"), error));
    EXPECT_NE(error.find("journal.jsonl"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // A link put in the journal's place is not written through.
    const TransferJournal journal(dir.folder());
    // The link's target exists and is empty, so an append that followed the link would succeed and
    // leave its text there.
    write_file(dir.file("elsewhere"), "");
    std::filesystem::create_symlink(dir.file("elsewhere"), journal.file_path(0));
    // Without this the message from the first failure would satisfy the check that an error was
    // reported.
    error.clear();
    EXPECT_FALSE(journal.append(record("a"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(dir.file("elsewhere")), "");
}

TEST(TransferJournalTest, timesAreIsoUtcWithMilliseconds) {
    EXPECT_EQ(iso_utc_time(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(iso_utc_time(1'797'775'941'250), "2026-12-20T14:12:21.250Z");
    // 29 February 2000 exists because a century year divisible by 400 is a leap year; the single
    // millisecond checks the padding to three digits.
    EXPECT_EQ(iso_utc_time(951'782'400'001), "2000-02-29T00:00:00.001Z");
}

}  // namespace
}  // namespace perfora
