// The window's command line: a program to open, as a file manager or the launcher passes it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>

#include "main_window_fixture.h"
#include "terminal/program_argument.h"
#include "ui/nc_editor.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// The program as its main starts it, on a data folder and a runtime folder of its own.
class ProgramProcessTest : public ::testing::Test {
  protected:
    ProgramProcessTest() {
        std::filesystem::create_directory(dir.file("run"));
        std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("run").string()));
        env.insert("PERFORA_DATA_DIR", QString::fromStdString(dir.path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program opens its format's port at start-up: a path that does not exist.
        write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nPort1=" + dir.file("no-port").string() + "\n");
        write_file(dir.file("O1.NC"), "O1\r\n");
    }
    ~ProgramProcessTest() override {
        for (QProcess* process : {&first, &second}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(3000)) process->kill();
            process->waitForFinished(1000);
        }
    }
    void start(QProcess& process, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.start(PERFORA_GUI_PATH, args);
        ASSERT_TRUE(process.waitForStarted());
    }

    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QProcess second;
};

TEST_F(ProgramProcessTest, aCommandLineItCannotFollowEndsItAtOnceWithOneLine) {
    const QStringList cases[] = {{"--send"}, {"O1.NC", "O2.NC"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess process;
        start(process, args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2);
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_TRUE(err.starts_with("perfora: ")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Refused before anything is started: no single-instance socket was ever made.
        EXPECT_FALSE(std::filesystem::exists(dir.file("run/TapehouseMutex")));
    }
}

TEST_F(ProgramProcessTest, aSecondCopyNamedAProgramSaysTheRunningOneDidNotOpenIt) {
    const QString program = QString::fromStdString(dir.file("O1.NC").string());
    start(first, {program});
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("run/TapehouseMutex")); ++i) {
        QThread::msleep(25);
    }
    ASSERT_TRUE(std::filesystem::exists(dir.file("run/TapehouseMutex")));

    start(second, {program});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "Perfora Mobile is already running: its window was brought to the front.\n" +
                  program.toStdString() + " was not opened there: double-tap it in its list.\n");
    // The first copy took its own program and is still up.
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The window as main builds it, on real timers: the program named on the command line is in
// the editor and the header once the first listing has shown its folder.
class ProgramArgumentWindowTest : public testing::MainWindowTest {};

TEST_F(ProgramArgumentWindowTest, theWindowOpensOnTheProgramInItsFolder) {
    std::filesystem::create_directory(dir.file("elsewhere"));
    write_file(dir.file("elsewhere/O9.NC"), "%\r\nO9\r\nG1X9F100\r\n%\r\n");
    ProductEnvironment env;
    env.program_path = dir.file("perfora");
    env.data_dir_override = dir.path().string();
    form = std::make_unique<MainWindow>(env, loop, [this](MainWindow::DeviceResolver) {
        auto fake = std::make_unique<testing::FakeSerialPort>();
        port = fake.get();
        return fake;
    });
    form->terminal().apply_last_format();
    open_program_argument(form->terminal(), dir.file("elsewhere/O9.NC").string());
    form->resize(1280, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (int i = 0; i < 200 && form->editor().line_count() < 4; ++i) {
        QTest::qWait(5);
    }
    EXPECT_EQ(form->editor().line(3), "G1X9F100");
    EXPECT_EQ(form->findChild<QLabel*>("ShortFilenameDisplay")->text(), "O9.NC");
    EXPECT_FALSE(form->terminal().files().is_text_modified());
    EXPECT_GE(row_of("O9.NC"), 0);
    EXPECT_EQ(form->terminal().folders().current_folder(), dir.file("elsewhere").string() + "/");
}

}  // namespace
}  // namespace perfora
