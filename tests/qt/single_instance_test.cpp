/*
 * Starts several copies of SingleInstance on one name and checks that one becomes the first copy,
 * while later ones hand over and make it emit activation_requested. The name is a path in a
 * temporary directory: the socket file stands at that path, the lock file beside it with ".lock"
 * added. Some tests plant leftovers at these two places, or kill a copy, before the next
 * acquire(). The tests then let events run, in a spy's wait or a pump, so that the first copy can
 * hear the request.
 */
#include "qt/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <vector>

#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;
using Outcome = SingleInstance::Outcome;
namespace fs = std::filesystem;

QString as_name(const fs::path& path) { return QString::fromStdString(path.string()); }

// What a copy that crashed leaves of its socket: a bound socket file nobody listens on.
void leave_dead_socket(const fs::path& path) {
    // bind() creates the file and close() does not remove it; without a listen() in between, a
    // later connect to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path stays
    // null-terminated. A path too long for sun_path is cut, and the check at the full path below
    // then fails.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::is_socket(path));
}

// The running copy hears a later one: the later copy hands over and the running copy is asked
// to come forward.
void expect_hand_over_to(SingleInstance& running, const QString& name) {
    // The spy stands before the later copy starts, so a signal emitted during its acquire() counts
    // too.
    QSignalSpy forward(&running, &SingleInstance::activation_requested);
    SingleInstance later(name);
    EXPECT_EQ(later.acquire(), Outcome::handed_over);
    // wait() sees only new emissions. Without the count first, a signal already delivered would
    // end in a timeout.
    EXPECT_TRUE(forward.count() > 0 || forward.wait(5000));
}

TEST(SingleInstance, laterCopyAsksTheFirstToComeForward) {
    TempDir dir;
    const QString name = as_name(dir.file("TapehouseMutex"));
    SingleInstance first(name);
    ASSERT_EQ(first.acquire(), Outcome::first_copy);
    QSignalSpy forward(&first, &SingleInstance::activation_requested);

    SingleInstance second(name);
    EXPECT_EQ(second.acquire(), Outcome::handed_over);
    // This is stricter than expect_hand_over_to: only a signal emitted after acquire() has
    // returned satisfies the wait.
    EXPECT_TRUE(forward.wait(2000));
}

TEST(SingleInstance, copiesStartedAtTheSameMomentLeaveExactlyOneRunning) {
    // The rounds give a race between checking and claiming many chances to show.
    constexpr int kRounds = 30;
    constexpr int kCopies = 8;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const QString name = as_name(dir.file("TapehouseMutex"));
        // Each thread has built its copy before the latch opens, so the acquire() calls start
        // close together.
        std::latch start(kCopies);
        std::latch decided(kCopies);
        std::atomic<int> first_copies = 0;
        std::atomic<int> handed_over = 0;
        std::atomic<int> heard = 0;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < kCopies; ++i) {
            threads.emplace_back(QThread::create([&] {
                SingleInstance copy(name);
                // With no receiver object the lambda runs directly in the emitting thread, hence
                // the atomic counter.
                QObject::connect(&copy, &SingleInstance::activation_requested, [&] { ++heard; });
                start.arrive_and_wait();
                const Outcome outcome = copy.acquire();
                if (outcome == Outcome::first_copy) ++first_copies;
                if (outcome == Outcome::handed_over) ++handed_over;
                // Every copy stays alive until all have decided, so a lock released by an early
                // leaver cannot let a late one in.
                decided.arrive_and_wait();
                if (outcome != Outcome::first_copy) return;
                const QDeadlineTimer deadline(5000);
                // handed_over is final here, because each thread counts its outcome before it
                // arrives at the latch. The first copy therefore pumps until it has heard all 7
                // requests or 5 seconds are up.
                while (heard < handed_over && !deadline.hasExpired()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                }
            }));
            threads.back()->start();
        }
        // The threads hold references to this round's locals, so they must end before the counters
        // are read and the locals go.
        for (auto& thread : threads) ASSERT_TRUE(thread->wait(QDeadlineTimer(20000)));
        ASSERT_EQ(first_copies.load(), 1) << "round " << round;
        // 7 of 8 also rules out a copy that ended with neither outcome.
        ASSERT_EQ(handed_over.load(), kCopies - 1) << "round " << round;
        ASSERT_EQ(heard.load(), kCopies - 1) << "round " << round;
    }
}

TEST(SingleInstance, whatADeadCopyLeftDoesNotLockTheNextOneOut) {
    struct Case {
        const char* left_behind;
        bool socket;
        bool lock;
    };
    for (const Case& c : {Case{"socket file", true, false}, Case{"lock file", false, true},
                          Case{"socket and lock file", true, true}}) {
        SCOPED_TRACE(c.left_behind);
        TempDir dir;
        const auto path = dir.file("TapehouseMutex");
        if (c.socket) leave_dead_socket(path);
        if (c.lock) write_file(dir.file("TapehouseMutex.lock"), "4242\nperfora\n");

        SingleInstance next(as_name(path));
        EXPECT_EQ(next.acquire(), Outcome::first_copy);
        // Being told it is the first copy is not enough: the hand-over shows that it really
        // listens at the path where the dead socket lay.
        expect_hand_over_to(next, as_name(path));
    }
}

TEST(SingleInstance, aCopyThatWasKilledDoesNotLockTheNextOneOut) {
    // The fast style forks without running the test binary again, so the child uses the directory
    // and path already made here, and the parent finds the child's files under them.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const auto path = dir.file("TapehouseMutex");
    // SIGKILL runs no destructors, so nothing is tidied up. A copy that fails to become the first
    // exits with 1 instead, which does not match the expected signal.
    EXPECT_EXIT(
        {
            SingleInstance doomed(as_name(path));
            if (doomed.acquire() == Outcome::first_copy) ::kill(::getpid(), SIGKILL);
            std::_Exit(1);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // It had the lock and was listening when it died: both files are still there.
    ASSERT_TRUE(fs::is_socket(path));
    ASSERT_TRUE(fs::is_regular_file(dir.file("TapehouseMutex.lock")));

    SingleInstance next(as_name(path));
    EXPECT_EQ(next.acquire(), Outcome::first_copy);
    expect_hand_over_to(next, as_name(path));
}

TEST(SingleInstance, aCopyThatEndedLetsTheNextOneRun) {
    TempDir dir;
    const QString name = as_name(dir.file("TapehouseMutex"));
    {
        // The inner scope destroys this copy before the next one is built; that is the orderly
        // end, in contrast to the kill above.
        SingleInstance ended(name);
        ASSERT_EQ(ended.acquire(), Outcome::first_copy);
    }
    SingleInstance next(name);
    EXPECT_EQ(next.acquire(), Outcome::first_copy);
    expect_hand_over_to(next, name);
}

TEST(SingleInstance, somethingOtherThanAFileAtTheLockPathNeitherStopsNorMisleadsUs) {
    struct Case {
        const char* what;
        void (*plant)(const fs::path& lock, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a link to elsewhere",
         [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock); }},
        {"a fifo", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir.file("TapehouseMutex");
        // This path is only named, not created, so the planted link dangles. An open that followed
        // it and created its target would leave a file here, which the last check would find.
        const auto elsewhere = dir.file("elsewhere");
        c.plant(dir.file("TapehouseMutex.lock"), elsewhere);

        SingleInstance first(as_name(path));
        EXPECT_EQ(first.acquire(), Outcome::first_copy);
        expect_hand_over_to(first, as_name(path));
        // The lock did not follow the link.
        EXPECT_FALSE(fs::exists(elsewhere));
    }
}

TEST(SingleInstance, onlyTheRequestItselfBringsTheWindowForward) {
    struct Case {
        const char* what;
        QByteArray sent;
        int forward;
    };
    const Case cases[] = {
        {"another line", "nonsense\n", 0},
        {"an endless line", QByteArray(4096, 'a'), 0},
        {"the request with something glued on", "activate please\n", 0},
        {"the request twice on one connection", "activate\nactivate\n", 1},
        {"the request", "activate\n", 1},
    };
    TempDir dir;
    const QString name = as_name(dir.file("TapehouseMutex"));
    // One running copy serves all cases in turn, so it must also survive each bad request and
    // still answer the next peer.
    SingleInstance running(name);
    ASSERT_EQ(running.acquire(), Outcome::first_copy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new spy for each case starts its count at zero.
        QSignalSpy forward(&running, &SingleInstance::activation_requested);
        QLocalSocket peer;
        peer.connectToServer(name);
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(c.sent);
        peer.flush();
        // The running copy hangs up once it has judged what it got.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
        // The count is read only after the hang-up, so a wrongly accepted request has had its
        // chance to show. Two requests on one connection must still count as 1.
        EXPECT_EQ(forward.count(), c.forward);
    }
}

}  // namespace
}  // namespace perfora
