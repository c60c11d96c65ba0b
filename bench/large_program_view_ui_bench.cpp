// The large-program view shown offscreen on a generated program of 41,234,567 lines (its lines
// made up from their numbers, so the figures are the view's own and no file is read): the
// first paint, paging, jumps across the scroll bar, go to line N/2, the lines read per paint,
// and how long the window's event loop is held while a find runs over every line.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "text/large_program.h"
#include "ui/large_program_lines.h"
#include "ui/large_program_view.h"

namespace {

using namespace perfora;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Finds the line of /proc/self/status that starts with the key and a colon, then reads the number
// after it, in kB. With the colon in the prefix, a key can't match a longer name that begins the
// same way. A missing key gives -1, which the caller's division by 1024 turns into 0 MB.
long status_kb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Keeps no text: a line is built from its number whenever it is asked for, so memory does not grow
// with the line count. The editing calls do nothing, and the index counts as complete from the
// start, so nothing waits for it.
class GeneratedProgram : public LargeProgram {
  public:
    static constexpr int kLines = 41234567;
    // Mutable because line() is const. Only line() counts here; find() calls make() directly, so a
    // scan leaves the figure alone.
    mutable std::atomic<long> lines_read{0};

    std::int64_t size_bytes() const override { return 1LL << 30; }
    bool index_complete() const override { return true; }
    double index_progress() const override { return 1.0; }
    void wait_for_index(const std::atomic<bool>*) const override {}
    int find(int from_line, const std::string& needle,
             const std::function<bool(std::string_view)>& matches, bool forward,
             const std::atomic<bool>& stop,
             const std::function<void(double)>& progress) const override {
        for (int n = from_line + (forward ? 1 : -1); n >= 1 && n <= kLines; n += forward ? 1 : -1) {
            if (stop) return 0;
            // Every 65536 lines, so about 629 reports over the whole program. The share is the
            // position in the program, so it falls during a backward find.
            if (n % 65536 == 0 && progress) progress(static_cast<double>(n) / kLines);
            const std::string text = make(n);
            if (text.find(needle) != std::string::npos && matches(text)) return n;
        }
        return 0;
    }
    int line_count() const override { return kLines; }
    std::string line(int n) const override {
        ++lines_read;
        return make(n);
    }
    TextPosition caret() const override { return caret_; }
    void set_caret(TextPosition position) override { caret_ = position; }
    void set_read_only(bool) override {}
    bool is_read_only() const override { return true; }
    bool transfer_locked() const override { return false; }
    void replace_line(int, const std::string&) override {}
    void insert_line(int, const std::string&) override {}
    void delete_line(int) override {}
    void append_lines(const std::vector<std::string>&) override {}
    std::string text() const override { return {}; }
    void clear() override {}
    int selection_start() const override { return 0; }
    int selection_length() const override { return 0; }
    void select(int, int) override {}
    std::string selected_text() const override { return {}; }
    int offset_of(TextPosition) const override { return 0; }
    TextPosition position_of(int) const override { return {}; }
    void load_file(const std::string&) override {}
    void save_file(const std::string&) const override {}
    // The copy has its own caret and its own count, starting from zero.
    std::unique_ptr<LargeProgram> open_again() const override {
        return std::make_unique<GeneratedProgram>();
    }
    bool changed_since_opened() const override { return false; }
    TextEncoding encoding() const override { return TextEncoding::kAnsi; }
    bool is_text_modified() const override { return false; }
    void set_text_modified(bool) override {}

  private:
    static std::string make(int n) {
        // The only line with a T77 in it, so a forward find for that word has to walk to the very
        // end.
        if (n == kLines) return "T77 M06";
        if (n % 9 == 0) return "(PASS " + std::to_string(n / 9) + ")";
        return "N" + std::to_string(n * 10LL) + " G01 X" + std::to_string(n % 997) + ".125 Y-" +
               std::to_string(n % 463) + ".5 F1200.";
    }
    TextPosition caret_;
};

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the view, so it outlives the view that is given its address.
    GeneratedProgram program;
    LargeProgramView view;
    view.resize(1011, 560);
    view.show();
    QCoreApplication::processEvents();
    LargeProgramLines& lines = *view.lines();

    auto start = Clock::now();
    view.set_program(&program);
    // repaint() paints before it returns, so the time printed next includes the painting.
    lines.viewport()->repaint();
    std::printf("first screen: %.2f ms, %ld lines read (%d rows)\n", ms_since(start),
                program.lines_read.load(), lines.rows());

    constexpr int kPages = 1000;
    start = Clock::now();
    for (int i = 0; i < kPages; ++i) {
        lines.verticalScrollBar()->setValue(lines.verticalScrollBar()->value() +
                                            lines.verticalScrollBar()->pageStep());
        lines.viewport()->repaint();
    }
    std::printf("page down: %.3f ms a page\n", ms_since(start) / kPages);

    constexpr int kJumps = 200;
    start = Clock::now();
    for (int i = 0; i < kJumps; ++i) {
        // Divides first to keep the product below the maximum: 41 million times 199 would not fit
        // an int.
        lines.verticalScrollBar()->setValue(lines.verticalScrollBar()->maximum() / kJumps * i);
        lines.viewport()->repaint();
    }
    std::printf("scroll bar jump: %.3f ms a jump\n", ms_since(start) / kJumps);

    // Reset so that the count printed below covers this step alone.
    program.lines_read = 0;
    start = Clock::now();
    view.line_edit()->setText(QString::number(GeneratedProgram::kLines / 2));
    view.go_button()->click();
    lines.viewport()->repaint();
    std::printf("go to line N/2: %.2f ms, %ld lines read\n", ms_since(start),
                program.lines_read.load());

    // The event loop while a find walks every line on its thread: the longest gap between the
    // ticks of a 10 ms timer is how long the window could not answer.
    view.line_edit()->setText("1");
    // Back to the top, so that the find has the whole program ahead of it.
    view.go_button()->click();
    view.find_edit()->setText("T77");
    QElapsedTimer since_tick;
    qint64 worst_gap = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst_gap = std::max(worst_gap, since_tick.restart());
        ++ticks;
        // A repaint about every 50 ms, so the view also has painting to do during the scan.
        if (ticks % 5 == 0) lines.viewport()->repaint();
    });
    start = Clock::now();
    view.next_button()->click();
    // Started before the timer, since the first tick already calls restart() on it.
    since_tick.start();
    tick.start();
    while (view.search().running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    std::printf("find to the last line: %.0f ms, caret on %d, longest event-loop gap %lld ms\n",
                ms_since(start), program.caret().line, static_cast<long long>(worst_gap));
    std::printf("peak RSS: %ld MB\n", status_kb("VmHWM") / 1024);
    return 0;
}
