#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "serial/transfer_journal.h"
#include "text/sha256.h"

namespace perfora {

class EventLoop;

// What the journal knows of a transfer from outside the engine: which format, which port and
// which file.
struct JournalContext {
    std::string format;
    std::string port;
    std::string file;
    std::string file_state;
    std::optional<FileFingerprint> file_print;
    // Asked when the transfer ends, when file_print was not known yet at its start.
    std::function<std::optional<FileFingerprint>()> late_file_print;
};

// How a transfer ended, as the engine counted it.
struct JournalOutcome {
    std::string result;
    std::int64_t lines = 0;
    std::int64_t stop_line = 0;
    std::int64_t holds = 0;
    std::int64_t held_ms = 0;
    bool ended_by_silence = false;
    // Of the bytes written, how many never reached the far side (a port lost with bytes still
    // in its queue): the record's bytes and wire hash leave them out.
    std::int64_t undelivered = 0;
    // False when the port could not count them: `undelivered` is then the most it may be.
    bool delivery_known = true;
};

// Keeps the record of the transfer under way and appends it to the journal when it ends. The
// bytes are hashed as they pass the port, so nothing of the program is copied.
//
// A journal that cannot be written never stands in the way of a transfer: the record is lost,
// and the operator is told once, until the journal works again.
class JournalRecorder {
  public:
    explicit JournalRecorder(EventLoop& loop) : loop_(loop) {}
    JournalRecorder(const JournalRecorder&) = delete;
    JournalRecorder& operator=(const JournalRecorder&) = delete;
    // A record still held is written, without a word to anyone: the front end may be gone.
    ~JournalRecorder();

    // The folder of the journal; empty (the default) journals nothing, as a dry run must not.
    void set_folder(std::string folder) { journal_folder_ = std::move(folder); }
    const std::string& folder() const { return journal_folder_; }

    // Asked at the start of every transfer.
    std::function<JournalContext(std::string_view direction)> context;
    // Told, once, why the journal could not be written.
    std::function<void(const std::string& reason)> report_problem;
    // Told of every record as it is appended, as the journal's line holds it (with its line
    // end): whoever shows the transfers as they end.
    std::function<void(const std::string& line)> on_record;

    // A transfer starts; one still open is closed first as cancelled, since a new one can
    // only start once the old one was given up.
    void begin(std::string_view direction);
    void set_start_line(std::int64_t line);
    bool recording() const { return open_; }
    bool recording(std::string_view direction) const { return open_ && direction_ == direction; }
    const std::string& direction() const { return direction_; }
    // The first line of a line send, once its loop has started; 0 before.
    std::int64_t start_line() const { return open_ ? record_.start_line : 0; }

    // Bytes put on the wire and bytes taken from it; only those of the transfer's own
    // direction count.
    void wrote(std::string_view bytes);
    void read(std::string_view bytes);

    // The transfer is over; nothing happens when none is open. A Mazatrol receive's file is
    // hashed now, as the exchange left it.
    void end(const JournalOutcome& outcome);

    // The file the received text went to, as it is on disk now: for the receive under way,
    // or for the one held. Nothing happens when neither is there.
    void name_file(const std::string& path);
    // A text receive's record waits, after its end, until release_held(): the command line
    // saves the text only once the receive is over, and the record names that file.
    void hold_receive_records(bool hold) { hold_receives_ = hold; }
    void release_held();
    // Drops the record held: for a receive that only listened, took nothing in and was ended
    // to let a send have the line, which is no transfer worth a record.
    void discard_held() { held_.reset(); }

  private:
    void take(std::string_view bytes);
    void write(const JournalRecord& record, bool say_problem);

    EventLoop& loop_;
    std::string journal_folder_;
    bool open_ = false;
    bool problem_reported_ = false;
    std::string direction_;
    JournalRecord record_;
    bool hold_receives_ = false;
    std::optional<JournalRecord> held_;
    std::int64_t started_ms_ = 0;
    Sha256 wire_hash_;
    // The last bytes of the wire, not hashed yet: a send that ends with a lost port learns
    // only then which of them never reached the machine. A queue that loses more than this
    // loses it from a line slower than the pacer lets it be written.
    static constexpr std::size_t kHeldBack = 64 * 1024;
    std::string unhashed_;
    std::function<std::optional<FileFingerprint>()> late_file_print_;
};

}  // namespace perfora
