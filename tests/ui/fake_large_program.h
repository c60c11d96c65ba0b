#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/large_program.h"

namespace perfora::testing {

// A large program over lines in memory, whose index the test moves by hand, and which
// records the lines asked for. Its find looks at one line after the other and can be held at
// a line until the test lets it go.
class FakeLargeProgram : public LargeProgram {
  public:
    explicit FakeLargeProgram(std::vector<std::string> lines, std::int64_t size_bytes = 0)
        : lines_(std::move(lines)),
          size_bytes_(size_bytes),
          indexed_(static_cast<int>(lines_.size())) {}

    // The index has counted `lines` of them and scanned `share` of the file.
    void set_indexed(int lines, double share) {
        indexed_ = lines;
        share_ = share;
    }

    // Lines asked for through line(), in order, since the last forget_asked().
    std::vector<int> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    void forget_asked() {
        std::lock_guard lock(mutex_);
        asked_.clear();
    }

    // While true, a find waits at its next line (still hearing its stop).
    std::atomic<bool> hold_find{false};
    // The line a find looks at now; 0 while none runs.
    mutable std::atomic<int> find_at{0};

    // LargeProgram
    std::int64_t size_bytes() const override { return size_bytes_; }
    bool index_complete() const override { return indexed_ == static_cast<int>(lines_.size()); }
    double index_progress() const override { return index_complete() ? 1.0 : share_.load(); }
    void wait_for_index(const std::atomic<bool>*) const override {}
    int find(int from_line, const std::string& needle,
             const std::function<bool(std::string_view)>& matches, bool forward,
             const std::atomic<bool>& stop,
             const std::function<void(double)>& progress) const override {
        const int count = static_cast<int>(lines_.size());
        const int step = forward ? 1 : -1;
        int found = 0;
        for (int n = from_line + step; n >= 1 && n <= count; n += step) {
            find_at = n;
            if (progress) progress(static_cast<double>(forward ? n : count - n + 1) / count);
            while (hold_find && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop) break;
            const std::string& text = lines_[static_cast<std::size_t>(n - 1)];
            if (holds_without_case(text, needle) && matches(text)) {
                found = n;
                break;
            }
        }
        find_at = 0;
        return stop ? 0 : found;
    }

    // EditorText: reading, and the caret and the lock kept as values.
    int line_count() const override { return indexed_; }
    std::string line(int n) const override {
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(n);
        }
        if (n < 1 || n > static_cast<int>(lines_.size())) return {};
        return lines_[static_cast<std::size_t>(n - 1)];
    }
    TextPosition caret() const override {
        std::lock_guard lock(mutex_);
        return caret_;
    }
    void set_caret(TextPosition position) override {
        std::lock_guard lock(mutex_);
        caret_ = position;
    }
    void set_read_only(bool read_only) override { read_only_ = read_only; }
    bool is_read_only() const override { return true; }
    bool transfer_locked() const override { return read_only_; }

    // Nothing else is offered.
    void replace_line(int, const std::string&) override { refuse(); }
    void insert_line(int, const std::string&) override { refuse(); }
    void delete_line(int) override { refuse(); }
    void append_lines(const std::vector<std::string>&) override { refuse(); }
    std::string text() const override { refuse(); }
    void clear() override { refuse(); }
    int selection_start() const override { return 0; }
    int selection_length() const override { return 0; }
    void select(int, int) override {}
    std::string selected_text() const override { return {}; }
    int offset_of(TextPosition) const override { refuse(); }
    TextPosition position_of(int) const override { refuse(); }
    void load_file(const std::string&) override { refuse(); }
    void save_file(const std::string&) const override { refuse(); }
    std::unique_ptr<LargeProgram> open_again() const override { refuse(); }
    bool changed_since_opened() const override { return false; }
    TextEncoding encoding() const override { return TextEncoding::kAnsi; }
    bool is_text_modified() const override { return false; }
    void set_text_modified(bool) override {}

  private:
    [[noreturn]] static void refuse() { throw ReadOnlyProgramError("not in the fake"); }
    static bool holds_without_case(const std::string& text, const std::string& needle) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
            std::size_t i = 0;
            while (i < needle.size() && upper(text[at + i]) == upper(needle[i]))
                ++i;
            if (i == needle.size()) return true;
        }
        return false;
    }

    std::vector<std::string> lines_;
    std::int64_t size_bytes_;
    std::atomic<int> indexed_;
    std::atomic<double> share_{0.0};
    std::atomic<bool> read_only_{false};
    mutable std::mutex mutex_;
    mutable std::vector<int> asked_;
    TextPosition caret_;
};

}  // namespace perfora::testing
