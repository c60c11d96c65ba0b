#include "qt/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <cstring>

#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;

TEST(SingleInstance, laterCopyAsksTheFirstToComeForward) {
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("TapehouseMutex").string());
    SingleInstance first(name);
    ASSERT_TRUE(first.acquire());
    QSignalSpy forward(&first, &SingleInstance::activation_requested);

    SingleInstance second(name);
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(forward.wait(2000));
}

TEST(SingleInstance, socketLeftByACrashedCopyDoesNotLockUsOut) {
    TempDir dir;
    const auto path = dir.file("TapehouseMutex");
    // What a copy that crashed leaves: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::is_socket(path));

    SingleInstance next(QString::fromStdString(path.string()));
    EXPECT_TRUE(next.acquire());
}

}  // namespace
}  // namespace perfora
