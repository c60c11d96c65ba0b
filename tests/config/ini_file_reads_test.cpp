// How often dnc.ini is read: once while it stays the file that was read, again after any
// change to it, whoever made it. The opens are counted by the kernel (inotify on the folder).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// Every open of one file in a folder since the last count. The closes are watched too: the
// kernel folds an event into an identical one still queued, so only open and close taking
// turns keep every open apart.
class OpenCounter {
  public:
    OpenCounter(const std::filesystem::path& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watch_ = fd_ >= 0 ? ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) : -1;
    }
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool watching() const { return watch_ >= 0; }

    int take() {
        int opens = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return opens;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len > 0 && name_ == event->name) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    std::string name_;
    int fd_ = -1;
    int watch_ = -1;
};

// The file's modification time set to a fixed moment long past, as a file written last week;
// its change time is then now, and is let age past the timestamps' granularity.
void date_back(const std::filesystem::path& path) {
    const timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::this_thread::sleep_for(250ms);
}

std::string settings_text(const std::string& comm_port) {
    std::string text = "[Tapehouse]\nLastMachine=Mill\n";
    for (int n = 0; n < 500; ++n)
        text += "[Shortcut " + std::to_string(n) + "]\nFolder=/srv/nc/" + std::to_string(n) + "\n";
    return text + "[Mill]\nCommPort=" + comm_port + "\nPunchWait=$10\n";
}

TEST(IniFileReads, everyKindOfLookupReadsAnUnchangedFileOnce) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), settings_text("1"));
    date_back(dir.file("dnc.ini"));
    OpenCounter opens(dir.path(), "dnc.ini");
    ASSERT_TRUE(opens.watching());
    const IniFile ini(dir.file("dnc.ini"));
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(ini.read_string("Tapehouse", "LastMachine", ""), "Mill");
        EXPECT_EQ(ini.read_integer("mill", "PunchWait", 0), 16);
        EXPECT_EQ(ini.read_string("Lathe", "CommPort", "none"), "none");
        EXPECT_TRUE(ini.read_bool("MILL", "CommPort", false));
        EXPECT_EQ(ini.key_names("Mill"), (std::vector<std::string>{"CommPort", "PunchWait"}));
        EXPECT_EQ(ini.section_names().size(), 502u);
    }
    EXPECT_EQ(opens.take(), 1);
}

TEST(IniFileReads, aChangeByAnotherProgramIsSeenAtTheNextLookup) {
    TempDir dir;
    const auto path = dir.file("dnc.ini");
    const auto rewrite_in_place = [&](const std::string& text) { write_file(path, text); };
    const auto replace = [&](const std::string& text) {
        write_file(dir.file("dnc.ini.new"), text);
        std::filesystem::rename(dir.file("dnc.ini.new"), path);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        std::string comm_port;
    } cases[] = {
        {"rewritten in place, same size", [&] { rewrite_in_place(settings_text("2")); }, "2"},
        // A copy that keeps the old time (cp -p, an unpacked backup) changes only the change
        // time.
        {"rewritten in place, same size, the old time put back",
         [&] {
             rewrite_in_place(settings_text("3"));
             date_back(path);
         },
         "3"},
        {"replaced by another file", [&] { replace(settings_text("4")); }, "4"},
        {"replaced, the old time put back",
         [&] {
             replace(settings_text("5"));
             date_back(path);
         },
         "5"},
        {"grown", [&] { rewrite_in_place(settings_text("66")); }, "66"},
        {"removed", [&] { std::filesystem::remove(path); }, "gone"},
        {"made again", [&] { rewrite_in_place(settings_text("7")); }, "7"},
        // Within the timestamps' granularity of the read: they may show no change at all.
        {"rewritten again at once, same size", [&] { rewrite_in_place(settings_text("8")); },
         "8"},
    };
    write_file(path, settings_text("1"));
    date_back(path);
    const IniFile ini(path);
    EXPECT_EQ(ini.read_string("Mill", "CommPort", "gone"), "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(ini.read_string("Mill", "CommPort", "gone"), c.comm_port);
        EXPECT_EQ(ini.read_string("Mill", "CommPort", "gone"), c.comm_port);
    }
}

TEST(IniFileReads, aWriteOfItsOwnIsSeenAndTheFileReadOnceMoreAfterIt) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), settings_text("1"));
    date_back(dir.file("dnc.ini"));
    IniFile ini(dir.file("dnc.ini"));
    EXPECT_EQ(ini.read_string("Mill", "CommPort", ""), "1");
    ini.write_string("Mill", "CommPort", "2");
    EXPECT_EQ(ini.read_string("Mill", "CommPort", ""), "2");
    date_back(dir.file("dnc.ini"));
    OpenCounter opens(dir.path(), "dnc.ini");
    ASSERT_TRUE(opens.watching());
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(ini.read_string("Mill", "CommPort", ""), "2");
    EXPECT_EQ(opens.take(), 1);
}

}  // namespace
}  // namespace perfora
