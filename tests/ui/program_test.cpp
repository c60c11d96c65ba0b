// The program as its main starts it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>

#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(Program, aSecondCopyHandsOverToTheFirstAndEndsWithoutAWindow) {
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::filesystem::create_directory(dir.file("run"));
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("run").string()));
    env.insert("PERFORA_DATA_DIR", QString::fromStdString(dir.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program opens its format's port at start-up: map it to a path that does not exist.
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nPort1=" + dir.file("no-port").string() + "\n");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(PERFORA_GUI_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first copy is up once its socket exists.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("run/TapehouseMutex")); ++i) {
        QThread::msleep(25);
    }
    ASSERT_TRUE(std::filesystem::exists(dir.file("run/TapehouseMutex")));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(PERFORA_GUI_PATH, {});
    EXPECT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // It says so, in one plain line, rather than ending without a word.
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "Perfora Mobile is already running: its window was brought to the front.\n");
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(3000)) first.kill();
    first.waitForFinished(1000);
}

}  // namespace
}  // namespace perfora
