// Changes in the window: offered by the menu while the program has revisions, the rows of the
// pair marked by sign and colour, stepping to the neighbouring pairs, Reset working beneath it
// while a send runs, and the big Close.
#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QMenu>

#include "terminal/program_changes.h"
#include "ui/changes_window.h"
#include "ui/main_window_fixture.h"

namespace perfora {
namespace {

class ChangesWindowTest : public testing::MainWindowTest {
  protected:
    ChangesWindowTest() {
        testing::write_file(dir.file("progs/O1.rev2.NC"), "%\r\nO1\r\nG0X2\r\n%\r\n");
        testing::write_file(dir.file("progs/O1.rev3.NC"), "%\r\nO1\r\nG0X2\r\nM30\r\n%\r\n");
    }
    // The menu as it opens: the entry when it is offered, else nullptr.
    QAction* changes_entry() {
        QMenu* menu = f().menu_button()->menu();
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->objectName() == "ChangesAction") return a;
        return nullptr;
    }
    QStringList shown_rows() {
        QStringList rows;
        const QAbstractItemModel* model = f().changes_window()->rows_view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }
    QString ground(int row) {
        const QAbstractItemModel* model = f().changes_window()->rows_view()->model();
        return model->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color().name();
    }
};

TEST_F(ChangesWindowTest, theMenuOffersChangesForAProgramWithRevisionsOnly) {
    start();
    tap("O2.NC");
    EXPECT_EQ(changes_entry(), nullptr);
    tap("O1.rev2.NC");
    QAction* entry = changes_entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Changes");
    // Offered once, wherever the menu is opened again; gone for a program without.
    changes_entry();
    int entries = 0;
    for (QAction* a : f().menu_button()->menu()->actions())
        entries += a->objectName() == "ChangesAction";
    EXPECT_EQ(entries, 1);
    tap("O2.NC");
    EXPECT_EQ(changes_entry(), nullptr);
}

TEST_F(ChangesWindowTest, showsThePairWithSignsAndColoursAndStepsBetweenPairs) {
    start();
    double_tap("O1.rev3.NC");
    QAction* entry = changes_entry();
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ChangesWindow* view = f().changes_window();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->caption_label()->text(), "O1.rev2.NC to O1.rev3.NC");
    EXPECT_EQ(view->summary_label()->text(), "1 line added");
    EXPECT_EQ(shown_rows(), (QStringList{"@@ -1,4 +1,5 @@", "1 1   %", "2 2   O1", "3 3   G0X2",
                                         "  4 + M30", "4 5   %"}));
    EXPECT_FALSE(view->newer_button()->isEnabled());
    ASSERT_TRUE(view->older_button()->isEnabled());

    QTest::mouseClick(view->older_button(), Qt::LeftButton);
    EXPECT_EQ(view->caption_label()->text(), "O1.NC to O1.rev2.NC");
    EXPECT_EQ(shown_rows(),
              (QStringList{"@@ -1,4 +1,4 @@", "1 1   %", "2 2   O1", "3   - G0X1", "  3 + G0X2",
                           "4 4   %"}));
    // Removed and added differ from the rest and from each other in colour too.
    EXPECT_NE(ground(3), ground(4));
    EXPECT_NE(ground(3), ground(1));
    EXPECT_NE(ground(4), ground(1));
    EXPECT_FALSE(view->older_button()->isEnabled());
    QTest::mouseClick(view->newer_button(), Qt::LeftButton);
    EXPECT_EQ(view->caption_label()->text(), "O1.rev2.NC to O1.rev3.NC");

    // Read-only: the editor keeps the program it had.
    EXPECT_EQ(f().terminal().files().current_file(), progs() + "O1.rev3.NC");
    QTest::mouseClick(view->close_button(), Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(ChangesWindowTest, resetStopsASendBeneathTheOpenView) {
    start();
    double_tap("O1.rev3.NC");
    port->stall_writes();
    QTest::mouseClick(f().button("SendButton"), Qt::LeftButton);
    ASSERT_FALSE(f().button("SendButton")->isEnabled());
    QAction* entry = changes_entry();
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(f().changes_window()->isVisible());
    // The view ends on the button bar: Reset is where a finger finds it, and works.
    QPushButton* reset = f().button("ResetButton");
    const QPoint at = reset->mapTo(&f(), reset->rect().center());
    EXPECT_EQ(f().childAt(at), reset);
    EXPECT_LE(f().changes_window()->geometry().bottom(), f().button_bar()->y());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(f().button("SendButton")->isEnabled());
    EXPECT_TRUE(f().changes_window()->isVisible());
}

TEST_F(ChangesWindowTest, aRevisionGoneSinceTheViewOpenedIsSaidInTheView) {
    start();
    double_tap("O1.rev3.NC");
    ASSERT_TRUE(f().changes_window()->open(progs() + "O1.rev3.NC"));
    std::filesystem::remove(dir.file("progs/O1.NC"));
    QTest::mouseClick(f().changes_window()->older_button(), Qt::LeftButton);
    EXPECT_TRUE(f().changes_window()->summary_label()->text().startsWith("Cannot open file"))
        << f().changes_window()->summary_label()->text().toStdString();
    EXPECT_EQ(f().changes_window()->rows_view()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace perfora
