#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

class EditorText;
class LargeProgram;

// The program file on disk as it was when a send began: a changed size or modification time
// means the file was edited or replaced since, and a stop line in it no longer points at the
// same block.
struct FileStamp {
    std::int64_t size = -1;  // -1: no regular file by that name
    std::int64_t mtime_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp file_stamp(const std::string& path);

// A line of the program by its number, with its text (UTF-8).
struct NumberedLine {
    int line = 0;
    std::string text;
    friend bool operator==(const NumberedLine&, const NumberedLine&) = default;
};

// Where a send that did not finish stopped, kept per machine format in the user data folder
// so that a restart of the program, or of the shop's tablet, does not lose the place.
//
// The cut line is where the wire stopped, not always where the machine did: a control reads
// ahead into its buffer, and a control reset drops the whole blocks it held but had not run.
// So the record also keeps the last lines that went out whole before the cut, for the
// operator to pick the block the control's own screen shows.
//
// A resume must never send into the wrong program. A record counts only for the format it
// names, the file it names (an absolute path), the same stamp of that file, the same line
// count and the same text around the cut line (a hash of the lines within kStopWindow of it,
// and the cut line's own text): a renamed, edited or replaced program hides the record.
struct StopRecord {
    std::string format;       // the machine format's name
    std::string file;         // absolute path; empty for a text that has no file
    FileStamp stamp;          // of `file` when the send ended
    int line_count = 0;       // lines of the program that was sent
    int last_sent = 0;        // the last line that went out whole: the one before the cut
    int cut_line = 0;         // the first line that did not go out whole
    std::string cut_text;     // that line's text, UTF-8
    std::uint64_t window_hash = 0;
    std::string result;       // the status the send ended with
    std::int64_t time_s = 0;  // when it stopped, Unix seconds
    // A block to send before the cut line when the operator restarts from a set-up, and the
    // line it leads into; kept only when set.
    std::string setup_block;
    int setup_line = 0;
    // The lines that went out whole just before the cut, newest first: the blocks a control
    // may still have held unrun when the send stopped (see kSentBeforeBytes).
    std::vector<NumberedLine> sent_before;

    friend bool operator==(const StopRecord&, const StopRecord&) = default;
};

// Lines on either side of the cut line that the window hash covers.
inline constexpr int kStopWindow = 64;
// How much of what went out before the cut the record lists, each line counted with its CR
// LF: the input buffers of the controls that read ahead hold no more than this.
inline constexpr std::size_t kSentBeforeBytes = 2048;
// A record larger than this is not one of ours.
inline constexpr std::size_t kStopRecordMaxBytes = 256 * 1024;

// The record as its file holds it, and back. A text that is damaged, foreign, of another
// version or out of range in any field gives nothing.
std::string stop_record_text(const StopRecord& record);
std::optional<StopRecord> parse_stop_record(std::string_view text);

// The record's file for a format: the name is a hash of the format name, so that any name an
// operator types makes a plain file name; the format name inside is checked on reading.
std::string stop_record_path(const std::string& folder, const std::string& format);

// Replaces the format's record in one step (temporary file and rename). Raises FileError.
void write_stop_record(const std::string& folder, const StopRecord& record);
// The format's record, or nothing when there is none or it is not a sound record of it.
std::optional<StopRecord> read_stop_record(const std::string& folder, const std::string& format);
// Removes the format's record; a record that is not there is not an error.
void clear_stop_record(const std::string& folder, const std::string& format);

// The path a record names a program by: absolute and without "." or "..".
std::string stop_record_file_key(const std::string& path);
std::uint64_t text_window_hash(const EditorText& editor, int line);
// The same for a program of `line_count` lines of which the editor may hold only the first
// ones yet (a large program whose index is still growing).
std::uint64_t text_window_hash(const EditorText& editor, int line, int line_count);
// The lines from `first` to `last` that went out whole, newest first, as far back as
// kSentBeforeBytes reaches; blank lines count on the wire but are not listed (no control shows
// one as its block).
std::vector<NumberedLine> lines_sent_before(const EditorText& editor, int first, int last);
// True when the record is for this format and for the program now in the editor under that
// file name.
bool stop_record_matches(const StopRecord& record, const std::string& format,
                         const std::string& file, const EditorText& editor);
// The same for a large program read from its file: its stamp is checked first, and only then
// does it wait for its index to reach the lines around the cut, never for the whole file.
bool stop_record_matches_large_program(const StopRecord& record, const std::string& format,
                                       const std::string& file, const LargeProgram& program);

// "Stopped at line N of M".
std::string stopped_at_text(const StopRecord& record);
// "Resume at line N: <text>?", the line's text shortened when long.
std::string resume_question(const StopRecord& record);
// What the operator is asked to pick, under the question.
std::string resume_advice();
// The lines Resume offers: the cut line first (the default), then the lines sent before it,
// newest first.
std::vector<NumberedLine> resume_lines(const StopRecord& record);
// True when Resume offers `line` for the record.
bool resume_line_offered(const StopRecord& record, int line);

}  // namespace perfora
