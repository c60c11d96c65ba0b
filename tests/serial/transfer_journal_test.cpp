// The journal files: one whole line a record, rotation at its size limit keeping five files,
// and a reader that survives whatever it finds in them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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
    JournalRecord received = record("");
    received.direction = std::string{kDirectionReceive};
    // An absent size must come back as absent and not as 0, which would be the size of an empty
    // file.
    received.file_size.reset();
    received.ended_by_silence = true;
    std::string error;
    ASSERT_TRUE(journal.append(sent, error)) << error;
    ASSERT_TRUE(journal.append(received, error)) << error;

    const std::string text = read_file(journal.file_path(0));
    // The file must equal the two lines joined, so append() adds to the end and writes nothing of
    // its own around a record.
    EXPECT_EQ(text, journal_line(sent) + journal_line(received));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    const auto records = journal.read_all();
    ASSERT_EQ(records.size(), 2u);
    const auto& a = records[0];
    // The first entry is spelled std::pair so that the list's type can be deduced; the braced
    // entries after it then follow. One list can hold only one type, so texts and numbers need
    // separate loops, and the optional file size is checked by itself.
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
