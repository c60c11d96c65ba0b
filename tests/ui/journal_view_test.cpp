// The Journal view: newest first, finger-sized rows, filters by format and result, a tap for
// the whole record, and a journal file that may hold anything.
#include "ui/journal_view.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "serial/transfer_journal.h"
#include "support/temp_dir.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// Builds a record whose end time equals its start. The file name must not be empty, since its last
// character is read below.
JournalRecord record(const std::string& start, const std::string& format,
                     const std::string& file, const std::string& result) {
    JournalRecord r;
    r.start_time = start;
    r.end_time = start;
    r.format = format;
    r.direction = "send";
    r.file = file;
    r.result = result;
    // Gives 64 characters that differ by file: "/nc/3" gets 63 zeros and a 3, so a test can tell
    // whose hash is on show.
    r.wire_sha256 = std::string(63, '0') + file.back();
    return r;
}

// Reads the records behind the rows, not the row texts, so order and filtering can be checked
// apart from the layout.
std::vector<std::string> files(const JournalView& view) {
    std::vector<std::string> names;
    for (const auto& r : view.shown())
        names.push_back(r.file);
    return names;
}

// The journal is on disk before a test body runs, so a view built there finds it. A test that
// wants other contents overwrites the file before it builds its view.
class JournalViewTest : public ::testing::Test {
  protected:
    JournalViewTest() {
        std::string text;
        // Written oldest first, the reverse of the order the view has to show.
        for (const auto& r :
             {record("2026-12-20T08:00:00.000Z", "Mill", "/nc/1", "Finished Sending"),
              record("2026-12-20T08:10:00.000Z", "Lathe", "/nc/2", "Send Cancelled"),
              record("2026-12-20T08:20:00.000Z", "Mill", "/nc/3", "Serial Port Lost: Comm 1 at line 9"),
              record("2026-12-20T08:30:00.000Z", "Mill", "/nc/4", "Error writing to:  Comm 1"),
              record("2026-12-20T08:40:00.000Z", "Lathe", "/nc/5", "Finished Receiving")}) {
            text += journal_line(r);
        }
        // Broken lines of every sort are left out, not shown as empty rows.
        text.insert(0, "not json\n{\"start\":1}\n{\"start\":\"x\",\"direction\":\"send\"\n");
        // The broken lines are no JSON, a start that is a number, and an object without its
        // closing brace. They stand ahead of the good records, so a reader that gave up at the
        // first bad line would show nothing.
        write_file(dir.file("journal.jsonl"), text);
    }

    TempDir dir;
};

TEST_F(JournalViewTest, rowsAreNewestFirstAndFingerSized) {
    JournalView view(dir.folder());
    view.resize(768, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(files(view), (std::vector<std::string>{"/nc/5", "/nc/4", "/nc/3", "/nc/2", "/nc/1"}));
    ASSERT_EQ(view.list()->count(), 5);
    // Row heights are measured on the exposed view, once the list has been laid out at its real
    // size.
    for (int row = 0; row < view.list()->count(); ++row) {
        EXPECT_GE(view.list()->visualItemRect(view.list()->item(row)).height(), kFingerRow);
    }
    EXPECT_TRUE(view.list()->item(0)->text().contains("Finished Receiving"));
}

TEST_F(JournalViewTest, filtersByFormatAndByResult) {
    JournalView view(dir.folder());
    struct Case {
        QString format;
        QString result;
        std::vector<std::string> files;
    };
    // "Finished" takes in both sending and receiving, while a lost port has a filter of its own
    // and does not count under "Errors". The last case combines two filters that each match
    // something but have no record in common.
    const Case cases[] = {
        {"Mill", "All Results", {"/nc/4", "/nc/3", "/nc/1"}},
        {"Lathe", "All Results", {"/nc/5", "/nc/2"}},
        {"All Formats", "Finished", {"/nc/5", "/nc/1"}},
        {"All Formats", "Cancelled", {"/nc/2"}},
        {"All Formats", "Port Lost", {"/nc/3"}},
        {"All Formats", "Errors", {"/nc/4"}},
        {"Lathe", "Port Lost", {}},
    };
    // One view runs through the cases, so both filters are set each time to replace what the case
    // before left.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.format + " " + c.result).toStdString());
        const int format = view.format_filter()->findText(c.format);
        const int result = view.result_filter()->findText(c.result);
        // findText gives -1 for a missing entry, and setting that index would clear the choice
        // instead of filtering.
        ASSERT_GE(format, 0);
        ASSERT_GE(result, 0);
        view.format_filter()->setCurrentIndex(format);
        view.result_filter()->setCurrentIndex(result);
        EXPECT_EQ(files(view), c.files);
        EXPECT_EQ(view.list()->count(), static_cast<int>(c.files.size()));
    }
}

TEST_F(JournalViewTest, aTapShowsTheWholeRecordAndBackReturnsToTheList) {
    JournalView view(dir.folder());
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Row 2 is the third newest of five, so it holds /nc/3.
    QListWidgetItem* item = view.list()->item(2);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {},
                      view.list()->visualItemRect(item).center());
    ASSERT_TRUE(view.detail_visible());
    const QString text = view.detail()->toPlainText();
    EXPECT_TRUE(text.contains("Serial Port Lost: Comm 1 at line 9"));
    // The index into shown() is the row number, which ties the tapped row to its record.
    EXPECT_TRUE(text.contains(QString::fromStdString(view.shown()[2].wire_sha256)));
    EXPECT_TRUE(text.contains("/nc/3"));
    view.show_list();
    EXPECT_FALSE(view.detail_visible());
}

TEST_F(JournalViewTest, controlBytesInTheFileDoNotBreakARow) {
    // Replaces the five records with one that has a line feed in its format and a carriage return
    // and an escape byte in its file name.
    write_file(dir.file("journal.jsonl"),
               journal_line(record("2026-12-20T09:00:00.000Z", "Mill\nX", "/nc/a\rb\x1b[2J",
                                   "Finished Sending")));
    JournalView view(dir.folder());
    ASSERT_EQ(view.list()->count(), 1);
    // Two lines a row: its own line break and no other.
    EXPECT_EQ(view.list()->item(0)->text().count('\n'), 1);
    EXPECT_FALSE(view.list()->item(0)->text().contains(QChar(0x1b)));
}

TEST_F(JournalViewTest, aLongJournalShowsTheNewestRowsAndSaysHowManyThereAre) {
    std::string text;
    const int total = JournalView::kMostRows + 5;
    // The start times are equal, so the order can come only from the place in the file: the last
    // line counts as the newest.
    for (int n = 1; n <= total; ++n) {
        text += journal_line(record("2026-12-20T08:00:00.000Z", "Mill",
                                    "/nc/" + std::to_string(n), "Finished Sending"));
    }
    write_file(dir.file("journal.jsonl"), text);
    JournalView view(dir.folder());
    ASSERT_EQ(view.list()->count(), JournalView::kMostRows);
    EXPECT_EQ(view.shown().front().file, "/nc/" + std::to_string(total));
    // The five oldest, 1 to 5, fall off the end, which leaves 6 as the last row.
    EXPECT_EQ(view.shown().back().file, "/nc/6");
    EXPECT_FALSE(view.note()->isHidden());
    EXPECT_EQ(view.note()->text(),
              QString("The newest %1 of %2").arg(JournalView::kMostRows).arg(total));
    // A filter that leaves fewer rows shows them all and no note.
    view.result_filter()->setCurrentIndex(view.result_filter()->findText("Cancelled"));
    EXPECT_EQ(view.list()->count(), 0);
    // The records here all finished, so "Cancelled" leaves none, and the note then speaks for the
    // empty list instead of giving a count.
    EXPECT_EQ(view.note()->text(), "No transfers recorded");
}

}  // namespace
}  // namespace perfora
