/*
 * Drives the folder picker with real mouse clicks, first as a bare widget and then through the
 * main window. The bare tests build a temporary tree, tap rows and compare the picker's folder,
 * which carries a trailing separator, with the path on disk. The window tests must answer a modal
 * dialog, so each sets up a ModalInspector first and then makes the call that opens the picker.
 * The inspector's callback taps inside the dialog and closes it, after which the result of that
 * call can be checked.
 */
#include "ui/folder_picker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "terminal/screen_keyboard.h"
#include "ui/main_window_fixture.h"
#include "ui/surface_checks.h"

namespace perfora {
namespace {

using testing::ModalInspector;
using testing::TempDir;
using testing::write_file;

// Keeps the list's own order, so a comparison with the result checks the sorting as well as the
// names.
QStringList rows(const FolderPicker& picker) {
    QStringList texts;
    for (int i = 0; i < picker.folder_list()->count(); ++i)
        texts << picker.folder_list()->item(i)->text();
    return texts;
}

// Clicks the viewport because visualItemRect gives viewport coordinates. The match is exact, so
// "b" does not also find "<b>x&amp;". A failed ASSERT leaves only this helper, and the calling
// test runs on.
void tap_folder(FolderPicker& picker, const QString& name) {
    QListWidget* list = picker.folder_list();
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
}

TEST(FolderPicker, listsOnlyTheFoldersAndATapOpensOneAndUpGoesBack) {
    TempDir dir;
    // A name that looks like markup is a name like any other.
    for (const char* name : {"b", "A", "c", "<b>x&amp;"})
        std::filesystem::create_directory(dir.file(name));
    write_file(dir.file("O1.NC"), "G0\r\n");
    std::filesystem::create_directory(dir.file("b/deeper"));

    FolderPicker picker(QString::fromStdString(dir.path().string()));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.windowTitle(), "Select Folder");
    // The folders were made as b, A, c and the markup name, so this order comes from the picker's
    // sorting. O1.NC is absent because it is a file.
    EXPECT_EQ(rows(picker), (QStringList{"<b>x&amp;", "A", "b", "c"}));
    EXPECT_EQ(picker.folder().toStdString(), dir.folder());
    EXPECT_EQ(picker.path_bar()->toolTip().toStdString(), dir.folder());

    tap_folder(picker, "b");
    EXPECT_EQ(picker.folder().toStdString(), dir.folder() + "b/");
    EXPECT_EQ(rows(picker), QStringList{"deeper"});
    QTest::mouseClick(picker.up_button(), Qt::LeftButton);
    EXPECT_EQ(picker.folder().toStdString(), dir.folder());

    tap_folder(picker, "<b>x&amp;");
    EXPECT_EQ(picker.folder().toStdString(), dir.folder() + "<b>x&amp;/");
    // With automatic format detection a label could take the tags in this folder name for rich
    // text and hide them.
    EXPECT_EQ(picker.path_bar()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(rows(picker).isEmpty());
}

TEST(FolderPicker, startsAtHomeWhenTheStartIsNoFolderAndStopsAtTheTop) {
    TempDir dir;
    write_file(dir.file("O1.NC"), "G0\r\n");
    // Three starts that are no folder: an empty string, a path that does not exist and a path to a
    // file.
    for (const std::string& start :
         {std::string(), dir.file("nowhere").string(), dir.file("O1.NC").string()}) {
        SCOPED_TRACE(start);
        FolderPicker picker(QString::fromStdString(start));
        EXPECT_EQ(picker.folder(), QDir::homePath() + "/");
    }
    FolderPicker top(QDir::rootPath());
    EXPECT_EQ(top.folder(), "/");
    EXPECT_FALSE(top.up_button()->isEnabled());
    // Called directly, past the disabled button, so the method itself has to stop at the root.
    top.go_up();
    EXPECT_EQ(top.folder(), "/");
    top.open_folder(QString::fromStdString(dir.file("O1.NC").string()));  // a file: no change
    EXPECT_EQ(top.folder(), "/");
}

using FolderPickerWindowTest = testing::MainWindowTest;

// The window's folder picker starts at the listed folder and gives the chosen folder with its
// separator, or nothing when cancelled; the keyboard goes away so that it stands over none of
// the picker's buttons.
TEST_F(FolderPickerWindowTest, selectFolderGivesTheChosenFolderOrNothing) {
    MainWindow& w = start();
    std::filesystem::create_directory(dir.file("progs/lathe"));
    // Brings the keyboard up first, otherwise finding it hidden inside the dialog would prove
    // nothing.
    w.field_tapped(kTargetFilterEdit);
    ASSERT_TRUE(keyboard->isVisible());
    {
        ModalInspector choose([&](QDialog* d) {
            auto* picker = qobject_cast<FolderPicker*>(d);
            ASSERT_NE(picker, nullptr);
            EXPECT_FALSE(keyboard->isVisible());
            EXPECT_EQ(picker->folder().toStdString(), progs());
            tap_folder(*picker, "lathe");
            QTest::mouseClick(picker->ok_button(), Qt::LeftButton);
        });
        EXPECT_EQ(w.select_folder(), progs() + "lathe/");
        // Without this check a picker that never opened would skip the callback's checks
        // unnoticed.
        EXPECT_TRUE(choose.seen);
    }
    {
        ModalInspector cancel([&](QDialog* d) {
            auto* picker = qobject_cast<FolderPicker*>(d);
            ASSERT_NE(picker, nullptr);
            // Enters a folder before cancelling, so the empty result shows that the visited folder
            // is dropped too.
            tap_folder(*picker, "lathe");
            QTest::mouseClick(picker->cancel_button(), Qt::LeftButton);
        });
        EXPECT_EQ(w.select_folder(), "");
        EXPECT_TRUE(cancel.seen);
    }
    // The settings panel's folder button fills the default folder from it.
    ModalInspector choose([&](QDialog* d) {
        auto* picker = qobject_cast<FolderPicker*>(d);
        ASSERT_NE(picker, nullptr);
        tap_folder(*picker, "lathe");
        QTest::keyClick(picker, Qt::Key_Return);  // OK is the default button
    });
    QTest::mouseClick(w.settings_window()->default_directory_button(), Qt::LeftButton);
    EXPECT_TRUE(choose.seen);
    EXPECT_EQ(w.settings_window()->default_read_directory()->text().toStdString(),
              progs() + "lathe/");
}

}  // namespace
}  // namespace perfora
