/*
 * Builds one record per transfer: begin() opens it and gathers its context, wrote() or read() feed
 * the wire hash, and end() fills in the outcome and appends it to the journal. While no record is
 * open, bytes and a second end() are ignored. A text receive can be parked in held_ after its end,
 * which leaves time for name_file() to add the saved file before release_held(), the next begin()
 * or the destructor writes it.
 */
#include "serial/journal_recorder.h"

#include <algorithm>

#include <filesystem>

#include "serial/event_loop.h"
#include "serial/transfer_journal.h"

namespace perfora {
namespace {

// Any direction but these two is treated as a receive, so a new kind of send has to be added here
// or wrote() ignores its bytes.
bool is_send(std::string_view direction) {
    return direction == kDirectionSend || direction == kDirectionMazatrolSend;
}

std::string cancelled_result(std::string_view direction) {
    return is_send(direction) ? "Send Cancelled" : "Receive Cancelled";
}

}  // namespace

// Only a held record is written; a transfer still open here leaves none.
JournalRecorder::~JournalRecorder() {
    if (held_) write(*held_, false);
}

void JournalRecorder::begin(std::string_view direction) {
    if (open_) end(JournalOutcome{.result = cancelled_result(direction_)});
    // Must follow end(), which may just have parked the cancelled receive in held_; released
    // earlier, that record could be overwritten by the next one held.
    release_held();
    // open_ stays false without a folder, which turns the calls for this transfer into no-ops.
    if (journal_folder_.empty()) return;
    open_ = true;
    direction_ = std::string(direction);
    record_ = JournalRecord{};
    late_file_print_ = nullptr;
    record_.direction = direction_;
    record_.start_time = iso_utc_time(unix_now_ms());
    started_ms_ = loop_.now_ms();
    wire_hash_ = Sha256{};
    unhashed_.clear();
    if (context) {
        JournalContext c = context(direction);
        record_.format = std::move(c.format);
        record_.port = std::move(c.port);
        record_.file = std::move(c.file);
        record_.file_state = std::move(c.file_state);
        if (c.file_print) {
            record_.file_size = static_cast<std::int64_t>(c.file_print->size);
            record_.file_sha256 = std::move(c.file_print->sha256);
        }
        late_file_print_ = c.file_print ? nullptr : std::move(c.late_file_print);
    }
}

void JournalRecorder::set_start_line(std::int64_t line) {
    if (open_) record_.start_line = line;
}

void JournalRecorder::take(std::string_view bytes) {
    unhashed_.append(bytes);
    record_.bytes += static_cast<std::int64_t>(bytes.size());
    // Hashed in large pieces, always keeping the last kHeldBack bytes back.
    if (unhashed_.size() >= 2 * kHeldBack) {
        // Waiting for twice kHeldBack saves moving the tail at every small write: at 130 KiB, 66
        // are hashed and erased and 64 stay.
        const std::size_t hash = unhashed_.size() - kHeldBack;
        wire_hash_.update(std::string_view(unhashed_).substr(0, hash));
        unhashed_.erase(0, hash);
    }
}

void JournalRecorder::wrote(std::string_view bytes) {
    if (open_ && is_send(direction_)) take(bytes);
}

void JournalRecorder::read(std::string_view bytes) {
    if (open_ && !is_send(direction_)) take(bytes);
}

void JournalRecorder::end(const JournalOutcome& outcome) {
    if (!open_) return;
    open_ = false;
    if (direction_ == kDirectionMazatrolReceive && !record_.file.empty()) {
        const auto print = fingerprint_file(record_.file);
        // A print taken at the start describes the file before the exchange, so it is cleared even
        // when no new one can be had.
        record_.file_size.reset();
        record_.file_sha256.clear();
        if (print) {
            record_.file_size = static_cast<std::int64_t>(print->size);
            record_.file_sha256 = print->sha256;
        }
    }
    if (late_file_print_) {
        if (const auto print = late_file_print_()) {
            record_.file_size = static_cast<std::int64_t>(print->size);
            record_.file_sha256 = print->sha256;
        }
        late_file_print_ = nullptr;
    }
    record_.end_time = iso_utc_time(unix_now_ms());
    record_.duration_ms = loop_.now_ms() - started_ms_;
    // A hash cannot be undone, so only bytes still in unhashed_ can be left out. With 1000 waiting
    // and 300 undelivered, the first 700 are hashed and the byte count drops by 300; a larger loss
    // is cut to the 1000.
    const std::size_t undelivered = static_cast<std::size_t>(
        std::clamp<std::int64_t>(outcome.undelivered, 0, static_cast<std::int64_t>(unhashed_.size())));
    wire_hash_.update(std::string_view(unhashed_).substr(0, unhashed_.size() - undelivered));
    unhashed_.clear();
    record_.bytes -= static_cast<std::int64_t>(undelivered);
    record_.wire_sha256 = wire_hash_.hex_digest();
    record_.result = outcome.result;
    record_.lines = outcome.lines;
    record_.stop_line = outcome.stop_line;
    record_.holds = outcome.holds;
    record_.held_ms = outcome.held_ms;
    record_.ended_by_silence = outcome.ended_by_silence;
    record_.delivery_not_known = !outcome.delivery_known;
    // The record is complete by now, end time and duration included, so however long it is held
    // only its file fields can still change.
    if (hold_receives_ && direction_ == kDirectionReceive) {
        held_ = record_;
        return;
    }
    write(record_, true);
}

void JournalRecorder::name_file(const std::string& path) {
    JournalRecord* record = open_ ? &record_ : held_ ? &*held_ : nullptr;
    if (!record || record->direction != kDirectionReceive || path.empty()) return;
    // The journal is read later and from elsewhere: a name relative to the folder the
    // command ran in would name nothing then.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    record->file = error ? path : whole.lexically_normal().string();
    record->file_state = std::string{kFileAsOnDisk};
    record->file_size.reset();
    record->file_sha256.clear();
    if (const auto print = fingerprint_file(path)) {
        record->file_size = static_cast<std::int64_t>(print->size);
        record->file_sha256 = print->sha256;
    }
}

void JournalRecorder::release_held() {
    if (!held_) return;
    // Emptied before the write, so that a callback that comes back here finds nothing held and the
    // record is not appended twice.
    const JournalRecord record = std::move(*held_);
    held_.reset();
    write(record, true);
}

void JournalRecorder::write(const JournalRecord& record, bool say_problem) {
    std::string error;
    if (TransferJournal(journal_folder_).append(record, error)) {
        problem_reported_ = false;
        if (on_record) on_record(journal_line(record));
    } else if (say_problem && !problem_reported_) {
        problem_reported_ = true;
        if (report_problem) report_problem(error);
    }
}

}  // namespace perfora
