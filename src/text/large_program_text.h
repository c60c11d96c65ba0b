#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/large_program.h"

namespace perfora {

// A large program read with pread from its file. The line index keeps the start of every
// kLinesPerIndexEntry-th line (8 bytes each, so a gigabyte of NC lines costs about 1 MB of
// index); a line between two entries is found by scanning forward from the one before it.
// A few read cursors remember where the last lines were, so that reading on line by line (a
// send, a screen of lines) costs one short scan per line and no system call for most of them.
//
// An 8-bit file gives its lines converted from Windows-1252, a UTF-8 file with its mark as they
// are: the same text TextBuffer gives. A UTF-16 file is refused: its line ends are two bytes
// wide, and converting it would take the whole file into memory.
class LargeProgramText final : public LargeProgram {
  public:
    static constexpr int kLinesPerIndexEntry = 256;

    // Opens and starts the index; the errors are open_large_program's.
    explicit LargeProgramText(const std::string& path);
    ~LargeProgramText() override;
    LargeProgramText(const LargeProgramText&) = delete;
    LargeProgramText& operator=(const LargeProgramText&) = delete;

    // --- LargeProgram ---
    std::int64_t size_bytes() const override { return size_; }
    bool index_complete() const override;
    double index_progress() const override;
    void wait_for_index(const std::atomic<bool>* stop = nullptr) const override;
    int find(int from_line, const std::string& needle,
             const std::function<bool(std::string_view line)>& matches, bool forward,
             const std::atomic<bool>& stop,
             const std::function<void(double)>& progress) const override;
    void wait_for_line(int n) const override;
    std::string index_problem() const override;
    int cut_line() const override { return cut_line_.load(std::memory_order_acquire); }
    std::unique_ptr<LargeProgram> open_again() const override;
    bool changed_since_opened() const override;

    // --- EditorText: reading ---
    int line_count() const override;
    std::string line(int n) const override;
    std::string text() const override;
    TextEncoding encoding() const override { return encoding_; }

    TextPosition caret() const override { return caret_; }
    void set_caret(TextPosition position) override;
    int selection_start() const override { return selection_start_; }
    int selection_length() const override { return selection_length_; }
    void select(int start, int length) override;
    std::string selected_text() const override;
    int offset_of(TextPosition position) const override;
    TextPosition position_of(int offset) const override;

    bool is_text_modified() const override { return false; }
    void set_text_modified(bool) override {}
    // The text never takes an edit; set_read_only is the terminal's lock while a transfer runs.
    void set_read_only(bool locked) override { locked_ = locked; }
    bool is_read_only() const override { return true; }
    bool transfer_locked() const override { return locked_; }

    // --- EditorText: editing, refused with ReadOnlyProgramError ---
    void replace_line(int n, const std::string& text) override;
    void insert_line(int n, const std::string& text) override;
    void delete_line(int n) override;
    void append_lines(const std::vector<std::string>& lines) override;
    void clear() override;
    void load_file(const std::string& path) override;
    void save_file(const std::string& path) const override;

  private:
    struct Cursor;
    // The file as fstat sees it: what changed_since_opened() compares. Not its change time,
    // which a rename over the file moves too (the old file loses its name).
    struct Version {
        std::int64_t size = 0;
        std::int64_t mtime_ns = 0;
        friend bool operator==(const Version&, const Version&) = default;
    };
    struct Again {};

    // open_again(): the same open file under a descriptor of its own.
    LargeProgramText(const LargeProgramText& first, Again);
    Version version_now() const;

    [[noreturn]] void refuse() const;
    void index_file();
    std::int64_t index_entry(std::size_t entry) const;
    // The file's bytes of line n (1 … line_count()), without its line end.
    std::string raw_line(int n) const;
    std::string to_text(std::string raw) const;
    // Moves the cursor to the start of line n.
    void seek_line(Cursor& cursor, int n) const;
    Cursor& cursor_for(int n) const;

    int fd_ = -1;
    std::string path_;  // for the messages
    Version opened_;
    std::int64_t size_ = 0;
    std::int64_t data_start_ = 0;  // after the byte-order mark
    TextEncoding encoding_ = TextEncoding::kAnsi;

    mutable std::mutex index_mutex_;
    mutable std::condition_variable index_grew_;
    std::vector<std::int64_t> index_;  // start of line k * kLinesPerIndexEntry + 1
    std::atomic<int> lines_indexed_{0};
    std::atomic<std::int64_t> bytes_scanned_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> locked_{false};
    std::atomic<bool> stop_indexing_{false};
    std::string index_problem_;
    // The first line found not whole in the file cut short since it was opened; 0 for none.
    mutable std::atomic<int> cut_line_{0};
    void note_cut(int line) const;

    mutable std::mutex cursor_mutex_;
    mutable std::vector<std::unique_ptr<Cursor>> cursors_;
    mutable std::uint64_t cursor_clock_ = 0;

    TextPosition caret_;
    int selection_start_ = 0;
    int selection_length_ = 0;

    std::thread indexer_;
};

// "read-only: 35000000 lines, 1.0 GB": what the window's header says of a large program (with
// "counting lines" while the index is still growing).
std::string large_program_summary(const LargeProgram& program);

// "1.0 GB", "640 MB", "12 KB".
std::string file_size_text(std::int64_t bytes);

}  // namespace perfora
