// A port this user may not open: the refusal says which group to join, in one line.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

TEST(CliPortRefused, aPortOfTheGroupDialoutSaysHowToJoinItOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user: needs root";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout here";
    // A line of our own, made a serial device's owner and mode: root's, group dialout, 0660.
    testing::PtyPair machine;
    ASSERT_EQ(::chown(machine.slave_path().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(machine.slave_path().c_str(), 0660), 0);
    testing::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    testing::write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" +
                                                 machine.slave_path() +
                                                 "\n[Mill]\nCommPort=1\n");
    testing::write_file(dir.file("O1.NC"), "%\r\nO1\r\nM30\r\n%\r\n");
    ::chmod(dir.file("dnc.ini").c_str(), 0666);
    ::chmod(dir.file("O1.NC").c_str(), 0644);

    // nobody, in no group but its own.
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                std::string(PERFORA_CLI_PATH) + " --data-dir " +
                                dir.path().string() + " send --timeout 5 " +
                                dir.file("O1.NC").string() + " 2> " + dir.file("err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = testing::read_file(dir.file("err"));
    const std::string advice =
        "Add yourself to the group dialout: sudo adduser $USER dialout, then log in again";
    const auto first = err.find(advice);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(advice, first + 1), std::string::npos) << err;
    EXPECT_NE(err.find("(Error 2, Permission"), std::string::npos) << err;
}

}  // namespace
}  // namespace perfora
