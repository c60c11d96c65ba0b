#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// One transfer as the journal keeps it: what went to or came from which machine, when, and
// how it ended. The hashes let the office prove which program the machine got.
struct JournalRecord {
    std::string start_time;  // ISO 8601 UTC, "2026-12-20T14:12:21.250Z"
    std::string end_time;
    std::string format;     // the machine format's name
    std::string port;       // the device or the device server's address
    std::string direction;  // one of the kDirection texts
    std::string file;       // empty: none
    // How the editor stood against the file: kFileAsOnDisk, kFileEdited or kFileUnsaved.
    std::string file_state;
    std::optional<std::int64_t> file_size;  // the file on disk, when it could be read
    std::string file_sha256;
    std::string wire_sha256;  // the bytes put on the wire, or taken from it
    std::int64_t lines = 0;
    std::int64_t bytes = 0;  // on the wire
    std::int64_t start_line = 0;  // 0: not a line transfer
    std::int64_t stop_line = 0;
    std::int64_t holds = 0;
    std::int64_t held_ms = 0;
    std::string result;  // the status that ended it: "Finished Sending", "Send Cancelled", ...
    bool ended_by_silence = false;
    // A port lost before it could say how much of what it took reached the machine: `bytes`
    // and the wire hash then leave out the most its queues could hold.
    bool delivery_not_known = false;
    // A send that stopped on DC3 itself over a network whose round trip let more characters
    // slip than a control takes: how many.
    std::optional<std::int64_t> xoff_slip_estimate;
    std::int64_t duration_ms = 0;
};

inline constexpr std::string_view kDirectionSend = "send";
inline constexpr std::string_view kDirectionReceive = "receive";
inline constexpr std::string_view kDirectionMazatrolSend = "mazatrol send";
inline constexpr std::string_view kDirectionMazatrolReceive = "mazatrol receive";

inline constexpr std::string_view kFileAsOnDisk = "as on disk";
inline constexpr std::string_view kFileEdited = "edited, not saved";
inline constexpr std::string_view kFileUnsaved = "unsaved editor";
// The "delivery" of a send whose port was lost before it could count what reached the machine.
inline constexpr std::string_view kDeliveryNotKnown = "not known";

// The record as one JSON line, line feed included.
std::string journal_line(const JournalRecord& record);
// A line read back; nothing for a line that is not a record of ours (broken, cut, edited into
// something else). Fields that are missing stay empty.
std::optional<JournalRecord> parse_journal_record(std::string_view line);

// A record with the line it was read from.
struct JournalEntry {
    JournalRecord record;
    std::string line;  // without its line feed
};

// The journal files in a folder: journal.jsonl, and the older journal.1.jsonl to .4.jsonl.
class TransferJournal {
  public:
    static constexpr std::int64_t kRotateBytes = 10 * 1024 * 1024;
    static constexpr int kKeptFiles = 5;
    // Longer lines are not ours: they are skipped when read, so a hostile file cannot make
    // the reader hold it whole.
    static constexpr std::size_t kLongestLine = 64 * 1024;

    explicit TransferJournal(std::string folder) : folder_(std::move(folder)) {}

    // Appends the record in a single write to the end of the file, then syncs it, so that a
    // crash leaves the line whole or absent. A file that would grow past kRotateBytes is moved
    // to .1 first (and .1 to .2, ..., the oldest dropped). Writers in other processes and
    // threads wait meanwhile, so a file crossing the limit is moved on once, whoever writes.
    // False, with the reason, when the record could not be written.
    bool append(const JournalRecord& record, std::string& error) const;

    // Every record, oldest first, over the kept files; lines that do not read are skipped.
    std::vector<JournalRecord> read_all() const;
    std::vector<JournalEntry> read_entries() const;

    // The file of that age: 0 the current one, 1 to kKeptFiles-1 the older ones.
    std::string file_path(int age) const;

  private:
    void rotate() const;
    std::string folder_;
};

// The ISO 8601 UTC text of a time in milliseconds since 1970.
std::string iso_utc_time(std::int64_t unix_ms);
// The wall clock now, in milliseconds since 1970.
std::int64_t unix_now_ms();

}  // namespace perfora
