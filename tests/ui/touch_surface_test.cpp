// The boxes, lists and menus as an operator meets them on a touch screen: the boxes answer as
// they always did, and every row and scroll bar is big enough for a finger. (How the boxes
// look on each screen size is in screen_sizes_test.cpp.)
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTableWidget>
#include <QTest>

#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/shortcuts_editor.h"
#include "ui/surface_checks.h"

namespace perfora {
namespace {

using testing::ModalInspector;
using testing::write_file;

using TouchSurfaceTest = testing::MainWindowTest;

constexpr int kFinger = 44;  // the least height of a row a finger can hit

// The look changes, the answers do not: Return gives each box's default answer.
TEST_F(TouchSurfaceTest, returnGivesEachBoxItsDefaultAnswer) {
    MainWindow& w = start();
    const struct { int kind, answer; } kinds[] = {{0, 1}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}};
    const auto press_return = [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        ModalInspector inspect(press_return);
        EXPECT_EQ(w.message_box("Delete Machine Format?", "Mill", k.kind), k.answer);
        EXPECT_TRUE(inspect.seen);
    }
    ModalInspector inspect(press_return);
    EXPECT_FALSE(w.ask_abort("Stop the program?"));  // Ignore is the default
    EXPECT_TRUE(inspect.seen);
}

// A view's vertical scroll bar is wide enough for a finger, or there is none and a finger
// pans the view.
void expect_finger_scrolling(QAbstractScrollArea* area) {
    QScrollBar* bar = area->verticalScrollBar();
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        EXPECT_TRUE(QScroller::hasScroller(area->viewport()));
        return;
    }
    ASSERT_TRUE(bar->isVisible()) << area->objectName().toStdString();
    EXPECT_GE(bar->width(), kFinger);
}

TEST_F(TouchSurfaceTest, everyListAndMenuRowAndScrollBarTakesAFinger) {
    std::string formats = "[Tapehouse]\nLastMachine=Mill\n[Dirs]\n";
    for (int i = 0; i < 8; ++i)
        formats += "Dir" + std::to_string(i) + "=Cell " + std::to_string(i) + ",/nowhere/" +
                   std::to_string(i) + "\n";
    for (int i = 0; i < 16; ++i)
        formats += "[Machine " + std::to_string(i) + "]\nCommPort=1\n";
    formats +=
        "[Mill]\nCommPort=4\nDefaultExt=.NC\nDefaultDir=" + dir.file("progs").string() + "\n";
    write_file(dir.file("dnc.ini"), formats);
    for (int i = 0; i < 40; ++i)
        write_file(dir.file("progs/P" + std::to_string(i) + ".NC"), "G0\r\n");
    MainWindow& w = start();
    model_rows_at_least(40);

    QMenu* menu = w.menu_button()->menu();
    menu->popup(w.menu_button()->mapToGlobal(QPoint(0, w.menu_button()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_GE(menu->actionGeometry(action).height(), kFinger);
    }
    menu->close();

    w.terminal().settings().set_com_port_items({"COM1", "COM2", "COM3"});
    for (QComboBox* box : {w.settings_window()->baud_rate(), w.settings_window()->com_port()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_GT(box->count(), 0);
        box->showPopup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
        EXPECT_GE(box->view()->visualRect(box->model()->index(0, 0)).height(), kFinger);
        if (box->view()->verticalScrollBar()->isVisible()) {
            EXPECT_GE(box->view()->verticalScrollBar()->width(), kFinger);
        }
        box->hidePopup();
    }

    w.edit_shortcuts();
    QTableWidget* grid = w.shortcuts_layout()->grid();
    ASSERT_GT(grid->rowCount(), 3);
    QTest::qWait(20);
    EXPECT_GE(grid->visualRect(grid->model()->index(0, 0)).height(), kFinger);
    expect_finger_scrolling(grid);
    w.terminal().files().hide_overlays();

    w.show_machine_list();
    QListWidget* machines = w.machine_list_view();
    ASSERT_TRUE(machines->isVisible());
    QTest::qWait(20);
    EXPECT_GE(machines->visualRect(machines->model()->index(0, 0)).height(), kFinger);
    expect_finger_scrolling(machines);
    w.show_machine_list();  // a second tap closes it

    auto* files = w.files_list_view();
    EXPECT_GE(files->visualRect(files->model()->index(0, 0)).height(), kFinger);
    expect_finger_scrolling(files);

    std::vector<std::string> lines(200, std::string(300, 'X'));
    w.editor().append_lines(lines);
    QTest::qWait(20);
    expect_finger_scrolling(&w.editor());
    if (w.editor().horizontalScrollBar()->isVisible()) {
        EXPECT_GE(w.editor().horizontalScrollBar()->height(), kFinger);
    }
}

}  // namespace
}  // namespace perfora
