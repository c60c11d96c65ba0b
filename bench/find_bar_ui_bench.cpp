// Going to a line and finding a word in a 100 MB program: the real editor and find bar shown
// offscreen, each step timed with the repaint that shows its result.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/find_bar.h"
#include "ui/nc_editor.h"

using namespace perfora;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lines like the ones operators send, about 35 bytes each, a comment now and then, a tool
// change every 200 000 lines with tools T1 to T16; T17 comes once, near the end.
int generate(const std::filesystem::path& path, std::size_t bytes, int& t17_line) {
    std::mt19937 random(4321);
    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::size_t written = 0;
    char line[96];
    int n = 1;
    // About 30 000 lines before the end.
    const std::size_t t17_after = bytes - std::min(bytes / 2, std::size_t{1} << 20);
    for (; written < bytes; ++n) {
        const unsigned r = random();
        int size;
        if (t17_line == 0 && written >= t17_after) {
            size = std::snprintf(line, sizeof line, "N%d T17 M06 (10MM DRILL)\r\n", n);
            t17_line = n;
        } else if (n % 200000 == 1) {
            size = std::snprintf(line, sizeof line, "N%d T%d M06 (TOOL %d)\r\n", n,
                                 1 + (n / 200000) % 16, 1 + (n / 200000) % 16);
        } else if (n % 400 == 1) {
            size = std::snprintf(line, sizeof line, "N%d (CONTOUR %u ROUGHING)\r\n", n, r % 90);
        } else {
            size = std::snprintf(line, sizeof line, "N%d G0%u X%u.%03u Y-%u.%03u F%u.\r\n", n,
                                 r % 4, r % 400, (r >> 8) % 1000, (r >> 4) % 90, (r >> 12) % 1000,
                                 100 + (r >> 20) % 400);
        }
        block.append(line, static_cast<std::size_t>(size));
        written += static_cast<std::size_t>(size);
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
    return n - 1;
}

struct Timing {
    double median = 0, worst = 0;
};

template <typename Step>
Timing time_it(int runs, Step step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(step());
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::string folder =
        (std::filesystem::temp_directory_path() / "perfora-find-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::filesystem::path file = std::filesystem::path(folder) / "program-100mb.nc";
    int t17_line = 0;  // set by generate
    const int lines = generate(file, std::size_t{100} << 20, t17_line);

    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new NcEditor(&window);
    layout->addWidget(editor);
    FindBar bar(*editor, &window);
    window.show();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    editor->load_file(file.string());
    std::filesystem::remove_all(folder);
    bar.open_at_line_field();
    bar.lay_out_for_width(editor->width());
    QApplication::processEvents();
    editor->viewport()->repaint();

    const auto show = [&] {
        QApplication::processEvents();
        editor->viewport()->repaint();
    };
    constexpr int kRuns = 7;
    bool right = true;

    // Go to line 2 000 000, from the top each time.
    const Timing go = time_it(kRuns, [&] {
        editor->set_caret({1, 0});
        show();
        bar.line_edit()->setText("2000000");
        const auto start = Clock::now();
        bar.go_button()->click();
        show();
        const double ms = ms_since(start);
        right = right && editor->caret().line == 2000000;
        return ms;
    });

    // Next from the top to the one T17, near the end.
    bar.text_edit()->setText("T17");
    const Timing next = time_it(kRuns, [&] {
        editor->set_caret({1, 0});
        show();
        const auto start = Clock::now();
        bar.next_button()->click();
        show();
        const double ms = ms_since(start);
        right = right && editor->caret().line == t17_line;
        return ms;
    });

    // The same right after a letter typed at the top: the document's text must be made one
    // block again before it can be searched in place.
    const Timing after_edit = time_it(kRuns, [&] {
        editor->set_caret({1, 0});
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(editor, &press);
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(editor, &back);
        editor->set_caret({1, 0});
        show();
        const auto start = Clock::now();
        bar.next_button()->click();
        show();
        const double ms = ms_since(start);
        right = right && editor->caret().line == t17_line;
        return ms;
    });

    // Previous from the last line back to it: the backward scan.
    const Timing previous = time_it(kRuns, [&] {
        editor->set_caret({lines, 0});
        show();
        const auto start = Clock::now();
        bar.previous_button()->click();
        show();
        const double ms = ms_since(start);
        right = right && editor->caret().line == t17_line;
        return ms;
    });

    // A word that is nowhere: the whole program is scanned twice (after the caret, then before).
    bar.text_edit()->setText("T99");
    const Timing absent = time_it(kRuns, [&] {
        editor->set_caret({lines / 2, 0});
        show();
        const auto start = Clock::now();
        bar.next_button()->click();
        show();
        return ms_since(start);
    });

    // For comparison: Scintilla's own search for the same word (letters without case), which
    // would leave the core rule only the candidates to decide.
    const Timing scintilla = time_it(3, [&] {
        const long length = editor->SendScintilla(NcEditor::SCI_GETLENGTH);
        const auto start = Clock::now();
        editor->SendScintilla(NcEditor::SCI_SETSEARCHFLAGS, 0ul);
        editor->SendScintilla(NcEditor::SCI_SETTARGETRANGE, 0ul, length);
        const long found = editor->SendScintilla(NcEditor::SCI_SEARCHINTARGET, 3ul, "T17");
        const double ms = ms_since(start);
        right = right && found >= 0;
        return ms;
    });

    std::printf("Find bar benchmark: a real editor and find bar at 1280x800 offscreen, a 100 MB\n");
    std::printf("program of %d lines (generated, not kept), %d runs each; times include the\n",
                lines, kRuns);
    std::printf("repaint that shows the result. Target: each under 100 ms.\n\n");
    std::printf("T17 is on line %d.\n\n", t17_line);
    std::printf("%-52s %10s %10s\n", "step", "median ms", "worst ms");
    const auto row = [](const char* what, Timing t) {
        std::printf("%-52s %10.1f %10.1f\n", what, t.median, t.worst);
    };
    row("go to line 2000000", go);
    row("Next: T17 near the end, from the top", next);
    row("Next: the same after a letter typed at the top", after_edit);
    row("Previous: T17 from the last line", previous);
    row("Next: T99, found nowhere", absent);
    row("(Scintilla's SCI_SEARCHINTARGET for T17, no paint)", scintilla);
    const bool met = go.worst < 100 && next.worst < 100 && after_edit.worst < 100 &&
                     previous.worst < 100 && absent.worst < 100;
    std::printf("\nGo to line and find under 100 ms: %s; caret on the right line: %s\n",
                met ? "met" : "MISSED", right ? "yes" : "NO");
    return met && right ? 0 : 1;
}
