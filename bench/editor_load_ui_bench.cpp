// Loads NC programs of 10 MB and 100 MB into a real NcEditor shown offscreen, once with every
// chunk of the reader appended as it comes and once with the whole text appended in one call,
// and prints the load time, the time until the last line is shown after a jump, the scrolling
// time, the peak memory and the time of random line reads. Then 50 MB programs of very long
// lines (one line, lines of 1 MiB, lines just at the longest length the editor shows whole):
// load, first paint, paging, reading the longest line whole, and a save that must give the
// file back byte for byte.
//
// Peak RSS is per process, so every measurement runs in a fresh process: the program starts
// itself again with "--child <append> <file>" and reads the figures from its output.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ui/nc_editor.h"

namespace {

using perfora::NcEditor;
using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so a change of the system time during a run cannot distort a
// figure.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A figure from /proc/self/status in kB, e.g. VmHWM (the peak resident set) or VmRSS.
long status_kb(const char* key) {
    // The colon in the prefix keeps a key from matching a longer name that starts the same way.
    // atol skips the blanks and stops at the unit, so "VmRSS:   51200 kB" gives 51200. A key that
    // is not there gives -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// A program like the ones operators send: about 35 bytes a line, a comment now and then.
void generate(const std::filesystem::path& path, std::size_t bytes) {
    // The seed is fixed, so each run writes the same program and figures from different runs can
    // be compared.
    std::mt19937 random(1234);
    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::size_t written = 0;
    char line[96];
    for (int n = 1; written < bytes; ++n) {
        const unsigned r = random();
        int size;
        if (n % 400 == 1) {
            size = std::snprintf(line, sizeof line, "N%d (CONTOUR %u ROUGHING)\r\n", n, r % 90);
        } else {
            // One random number feeds all the fields through different shifts and remainders: G00
            // to G03, X below 400, feed 100 to 499. Even with a ten-digit N the line stays well
            // under 96 bytes, so the value snprintf returns is the number of bytes really in the
            // buffer.
            size = std::snprintf(line, sizeof line, "N%d G0%u X%u.%03u Y-%u.%03u F%u.\r\n", n,
                                 r % 4, r % 400, (r >> 8) % 1000, (r >> 4) % 90, (r >> 12) % 1000,
                                 100 + (r >> 20) % 400);
        }
        block.append(line, static_cast<std::size_t>(size));
        written += static_cast<std::size_t>(size);
        // Lines are gathered into blocks of about 1 MiB before they go to the stream; what is left
        // after the loop is written last.
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

// `bytes` of NC words in lines of `line_bytes` (the last one shorter), each ended by CR LF.
void generate_long_lines(const std::filesystem::path& path, std::size_t bytes,
                         std::size_t line_bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string words = "G01X12.345Y-6.789F200.";
    std::string line;
    // The step runs after the body, when the line already has its CR LF, so the endings count
    // towards the total. With 50 MiB in lines of 1 MiB, 49 lines take 51380322 bytes and the 50th
    // gets the remaining 1048478 plus its ending. When line_bytes equals the total, one pass makes
    // one line.
    for (std::size_t written = 0; written < bytes; written += line.size()) {
        const std::size_t size = std::min(line_bytes, bytes - written);
        line.clear();
        // Whole words are added until the line is long enough, then it is cut to the exact size,
        // so the last word may be broken: for 50 bytes, three words of 22 make 66 and 16 are cut
        // off.
        while (line.size() < size)
            line += words;
        line.resize(size);
        line += "\r\n";
        out << line;
    }
}

// The window handle is null until the native window exists, so it is tested first. After 5 seconds
// the wait ends whether or not the window is exposed. The last processEvents handles what exposure
// has queued, keeping that work out of the first timed step.
void wait_until_exposed(QWidget& widget) {
    const auto start = Clock::now();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) &&
           seconds_since(start) < 5)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

// Runs in the fresh process started by measure(). The steps build on each other: the jump leaves
// the caret on the last line, the key is sent there, and the scrolling starts from that end of the
// document.
int run_child(int argc, char** argv) {
    const std::string append = argv[2];
    const std::string path = argv[3];
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    NcEditor editor;
    // Set before the load it governs. Only "whole" selects the single append; another word means
    // chunks.
    editor.set_load_append(append == "whole" ? NcEditor::LoadAppend::kWholeText
                                             : NcEditor::LoadAppend::kChunks);
    editor.resize(1280, 800);
    editor.show();
    wait_until_exposed(editor);
    // Read once the editor is on show, so Qt, the fonts and the empty editor are already in the
    // starting figure.
    const long baseline_kb = status_kb("VmRSS");

    auto start = Clock::now();
    editor.load_file(path);
    const double load = seconds_since(start);
    QApplication::processEvents();
    // repaint() paints before it returns, where update() would only queue the work and let the
    // clock stop too early. The start is not reset after the load, so this time contains the load
    // time.
    editor.viewport()->repaint();
    const double shown = seconds_since(start);

    const int lines = editor.line_count();
    start = Clock::now();
    editor.set_caret({lines, 0});
    QApplication::processEvents();
    editor.viewport()->repaint();
    const double jump = seconds_since(start);
    // firstVisibleLine() counts from 0 and the caret's lines from 1, hence the + 1. With 1000
    // lines and 40 on the screen, a first visible line of 960 gives 961 + 40 = 1001 > 1000, so the
    // end is shown; 959 gives 1000 and it is not.
    const bool end_visible =
        editor.firstVisibleLine() + 1 <= lines &&
        editor.firstVisibleLine() + 1 + editor.SendScintilla(NcEditor::SCI_LINESONSCREEN) > lines;

    // The operator types at the end of the program: a key and the repaint.
    start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
    // sendEvent delivers the key before it returns, so the editor's handling of it falls inside
    // the measured time.
    QApplication::sendEvent(&editor, &press);
    QApplication::sendEvent(&editor, &release);
    QApplication::processEvents();
    editor.viewport()->repaint();
    const double keystroke = seconds_since(start);

    // Scrolling back up a page at a time, painting each page.
    QScrollBar* bar = editor.verticalScrollBar();
    constexpr int kPages = 50;
    start = Clock::now();
    for (int page = 0; page < kPages; ++page) {
        bar->setValue(bar->value() - bar->pageStep());
        editor.viewport()->repaint();
    }
    const double scroll = seconds_since(start) / kPages;

    // Another fixed seed, so the same lines are read for the same program. The range includes both
    // ends because line() counts from 1. Drawing the numbers is part of the measured time.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(1, lines);
    constexpr int kReads = 100000;
    std::size_t bytes = 0;
    start = Clock::now();
    for (int i = 0; i < kReads; ++i)
        bytes += editor.line(pick(random)).size();
    const double reads = seconds_since(start);

    // measure() finds this line by "RESULT " and splits it at blanks and at "=", so the names must
    // match the ones it compares with and no value may contain a blank. The peak is read here,
    // after all the steps, and so covers the jump, the key and the reads as well as the load.
    std::printf(
        "RESULT load=%.4f shown=%.4f jump=%.4f key=%.5f scroll=%.5f reads=%.4f hwm=%ld "
        "base=%ld lines=%d plain=%d visible=%d bytes=%zu\n",
        load, shown, jump, keystroke, scroll, reads, status_kb("VmHWM"), baseline_kb, lines,
        editor.is_plain_document() ? 1 : 0, end_visible ? 1 : 0, bytes);
    return 0;
}

// A program of long lines: the load, the first paint, a page down and up (painted), the
// longest line read whole as the send reads it, and the save compared with the file.
int run_long_child(int argc, char** argv) {
    const std::string path = argv[2];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    NcEditor editor;
    editor.resize(1280, 800);
    editor.show();
    wait_until_exposed(editor);

    auto start = Clock::now();
    editor.load_file(path);
    const double load = seconds_since(start);
    QApplication::processEvents();
    editor.viewport()->repaint();
    const double shown = seconds_since(start);
    // The peak of the load and the first paint, before the copies the reads below make.
    const long loaded_hwm_kb = status_kb("VmHWM");

    QScrollBar* bar = editor.verticalScrollBar();
    constexpr int kPages = 4;
    start = Clock::now();
    // Pages 0 and 1 go down, pages 2 and 3 go back up, and the time is divided by all four.
    for (int page = 0; page < kPages; ++page) {
        bar->setValue(bar->value() + (page < kPages / 2 ? 1 : -1) * bar->pageStep());
        editor.viewport()->repaint();
    }
    const double scroll = seconds_since(start) / kPages;

    start = Clock::now();
    // The longest length is printed with the figures, so the result of the reads is used and shows
    // what line length was really read.
    std::size_t longest = 0;
    for (int n = 1; n <= editor.line_count(); ++n)
        longest = std::max(longest, editor.line(n).size());
    const double reads = seconds_since(start);

    const std::string copy = path + ".saved";
    start = Clock::now();
    editor.save_file(copy);
    const double save = seconds_since(start);
    // Opened only after save_file() has returned and the clock has stopped, so the comparison
    // costs the save nothing. Binary mode keeps the CR LF endings as they are, so a changed line
    // ending would count as a difference. Both files are held whole in memory here, which the peak
    // taken earlier does not include.
    std::ifstream original(path, std::ios::binary);
    std::ifstream saved(copy, std::ios::binary);
    const bool same = std::string(std::istreambuf_iterator<char>(original), {}) ==
                      std::string(std::istreambuf_iterator<char>(saved), {});
    std::filesystem::remove(copy);

    std::printf(
        "RESULT load=%.4f shown=%.4f scroll=%.5f reads=%.4f save=%.4f hwm=%ld lines=%d "
        "longest=%zu same=%d\n",
        load, shown, scroll, reads, save, loaded_hwm_kb, editor.line_count(), longest,
        same ? 1 : 0);
    return 0;
}

// What one child reported: times in seconds, memory in kB. The two kinds of child print different
// fields, and those not printed stay 0. ok starts false, so an early return from measure() counts
// as a failed measurement.
struct Figures {
    double load = 0, shown = 0, jump = 0, key = 0, scroll = 0, reads = 0, save = 0;
    long hwm_kb = 0, base_kb = 0;
    int lines = 0, plain = 0, visible = 0, same = 0;
    long longest = 0;
    bool ok = false;
};

// Forks, points the child's standard output at a pipe, and replaces the child with this same
// program in one of its child modes. The append word "long" selects the long-line mode, which
// takes only the file; other words are passed on as the append mode.
Figures measure(const std::string& self, const std::string& append, const std::string& path) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        if (append == "long") {
            ::execl(self.c_str(), self.c_str(), "--long-child", path.c_str(), nullptr);
        } else {
            ::execl(self.c_str(), self.c_str(), "--child", append.c_str(), path.c_str(), nullptr);
        }
        // Reached only if exec failed. _Exit skips flushing stdio: the child holds a copy of the
        // parent's buffered table text, and a normal exit would write it into the pipe.
        std::_Exit(127);
    }
    ::close(pipe_fds[1]);
    // The pipe is drained to its end before waitpid, because a child blocked on a full pipe would
    // never exit. The parent's own write end has to be closed by now, or read() would never report
    // the end.
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Figures f;
    // Searched for rather than expected at the start, so other output before it does no harm. The
    // 7 is the length of "RESULT ".
    const auto at = output.find("RESULT ");
    if (at == std::string::npos) return f;
    std::istringstream fields(output.substr(at + 7));
    std::string field;
    while (fields >> field) {
        // "load=1.2345" becomes the key "load" and the value "1.2345"; a word without "=" is
        // passed over, and so is an unknown key.
        const auto eq = field.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        if (key == "load") f.load = std::stod(value);
        if (key == "shown") f.shown = std::stod(value);
        if (key == "jump") f.jump = std::stod(value);
        if (key == "key") f.key = std::stod(value);
        if (key == "scroll") f.scroll = std::stod(value);
        if (key == "reads") f.reads = std::stod(value);
        if (key == "hwm") f.hwm_kb = std::stol(value);
        if (key == "base") f.base_kb = std::stol(value);
        if (key == "lines") f.lines = std::stoi(value);
        if (key == "plain") f.plain = std::stoi(value);
        if (key == "visible") f.visible = std::stoi(value);
        if (key == "save") f.save = std::stod(value);
        if (key == "same") f.same = std::stoi(value);
        if (key == "longest") f.longest = std::stol(value);
    }
    // Figures alone are not enough: a child that printed them and then crashed on the way out
    // still counts as failed.
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

int run_parent() {
    // mkdtemp replaces the X characters in place, so it works on the string's own buffer and
    // folder then holds the real name.
    std::string folder = (std::filesystem::temp_directory_path() / "perfora-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // The link gives the full path of the running program, so exec does not depend on how argv[0]
    // was written or on the PATH.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::printf("NcEditor load benchmark: a real editor shown offscreen at 1280x800, one fresh\n");
    std::printf("process per measurement.\n");
    std::printf("Targets: 100 MB shown and scrollable in under 1 s; peak RSS under 2x the file\n");
    std::printf("size (100 MB); line(n) O(1), instant.\n\n");
    std::printf("%-7s %-7s %8s %8s %9s %9s %9s %9s %7s %8s %11s %9s\n", "file", "append", "load",
                "+shown", "jump end", "key end", "page up", "peak RSS", "xfile", "start",
                "100000 x", "document");
    std::printf("%-7s %-7s %8s %8s %9s %9s %9s %9s %7s %8s %11s %9s\n", "", "", "(s)", "(s)", "(s)",
                "(ms)", "(ms)", "(MB)", "", "RSS(MB)", "line() (ms)", "");

    bool failed = false;
    std::string verdicts;
    for (const int megabytes : {10, 100}) {
        const std::filesystem::path file =
            std::filesystem::path(folder) / ("program-" + std::to_string(megabytes) + "mb.nc");
        // The shift makes these binary megabytes: 10 becomes 10485760 bytes.
        generate(file, static_cast<std::size_t>(megabytes) << 20);
        // The real size is used for the memory ratio, since the generator may go slightly past the
        // size asked for.
        const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
        for (const std::string append : {"chunks", "whole"}) {
            const Figures f = measure(self, append, file.string());
            if (!f.ok) {
                std::printf("%4d MB %-7s  measurement failed\n", megabytes, append.c_str());
                failed = true;
                continue;
            }
            const double peak_mb = static_cast<double>(f.hwm_kb) / 1024;
            std::printf(
                "%4d MB %-7s %8.3f %8.3f %9.3f %9.2f %9.2f %9.1f %7.2f %8.1f %11.1f %9s%s\n",
                megabytes, append.c_str(), f.load, f.shown, f.jump, f.key * 1000, f.scroll * 1000,
                peak_mb, peak_mb / file_mb, static_cast<double>(f.base_kb) / 1024, f.reads * 1000,
                f.plain ? "plain" : "styled", f.visible ? "" : "  (last line NOT shown)");
            // The targets are stated for 100 MB, so the smaller file gets a table row but no
            // verdict.
            if (megabytes != 100) continue;
            char verdict[512];
            // The 100000 must equal kReads in run_child: 0.05 s for all the reads is 0.5 us a
            // call, and under 10 us counts as instant.
            std::snprintf(
                verdict, sizeof verdict,
                "  100 MB %-6s  shown %.2f s, jump %.3f s, page %.1f ms (target < 1 s): %s\n"
                "                 peak RSS %.2fx the file (target < 2x): %s\n"
                "                 line(n) %.2f us a call (target O(1), instant): %s\n",
                append.c_str(), f.shown, f.jump, f.scroll * 1000,
                f.shown < 1 && f.jump < 1 && f.scroll < 1 && f.visible ? "met" : "MISSED",
                peak_mb / file_mb, peak_mb / file_mb < 2 ? "met" : "MISSED", f.reads * 1e6 / 100000,
                f.reads * 1e6 / 100000 < 10 ? "met" : "MISSED");
            verdicts += verdict;
        }
        // Removed before the next size is made, so only one generated program is on the disk at a
        // time.
        std::filesystem::remove(file);
    }

    std::printf("\nLong lines, 50 MB each (a line longer than %zu bytes is shown cut):\n",
                NcEditor::kMaxShownLineBytes);
    std::printf("%-22s %8s %8s %9s %8s %11s %8s %9s %6s\n", "file", "load", "+shown", "page",
                "lines", "read all", "save", "peak RSS", "saved");
    std::printf("%-22s %8s %8s %9s %8s %11s %8s %9s %6s\n", "", "(s)", "(s)", "(ms)", "",
                "lines (ms)", "(s)", "(MB)", "equal");
    struct LongCase {
        const char* name;
        std::size_t line_bytes;
    };
    const LongCase long_cases[] = {
        {"one line", std::size_t{50} << 20},
        {"lines of 1 MiB", std::size_t{1} << 20},
        {"lines of the limit", NcEditor::kMaxShownLineBytes},
    };
    for (const LongCase& c : long_cases) {
        const std::filesystem::path file = std::filesystem::path(folder) / "long.nc";
        generate_long_lines(file, std::size_t{50} << 20, c.line_bytes);
        const Figures f = measure(self, "long", file.string());
        // The child has ended by now, so the file can go before its result is looked at, and a
        // failed case leaves nothing behind for the next one, which uses the same name.
        std::filesystem::remove(file);
        if (!f.ok) {
            std::printf("%-22s  measurement failed\n", c.name);
            failed = true;
            continue;
        }
        std::printf("%-22s %8.3f %8.3f %9.1f %8d %11.1f %8.3f %9.1f %6s\n", c.name, f.load, f.shown,
                    f.scroll * 1000, f.lines, f.reads * 1000, f.save,
                    static_cast<double>(f.hwm_kb) / 1024, f.same ? "yes" : "NO");
        char verdict[256];
        std::snprintf(verdict, sizeof verdict,
                      "  %-20s shown %.2f s, page %.0f ms (target < 1 s): %s; saved equal: %s\n",
                      c.name, f.shown, f.scroll * 1000,
                      f.shown < 1 && f.scroll < 1 ? "met" : "MISSED", f.same ? "yes" : "NO");
        verdicts += verdict;
    }
    std::filesystem::remove_all(folder);
    std::printf("\nAgainst the targets:\n%s", verdicts.c_str());
    std::printf(
        "\nload: load_file(); +shown: load and the first paint; jump end: set_caret to the\n");
    std::printf(
        "last line and paint; key end: a letter typed there and painted; page up: one page\n");
    std::printf("scrolled and painted; peak RSS: VmHWM of the process, Qt and fonts included\n");
    std::printf("(start RSS: before the load); 100000 x line(): random lines read.\n");
    std::printf("Long lines: page: two pages down and two up, painted, a page on average; read\n");
    std::printf("all lines: every line(n) once; peak RSS: VmHWM after the load and the first\n");
    std::printf("paint; saved equal: the save gives the file back.\n");
    // The exit status tells whether the measurements ran. A missed target is only printed.
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The argument count is tested first, so argv[1] and the arguments the child reads are known
    // to exist. Any other command line starts the full benchmark.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return run_child(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--long-child") == 0) return run_long_child(argc, argv);
    return run_parent();
}
