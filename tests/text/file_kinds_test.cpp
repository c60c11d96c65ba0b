// What a save and a load do with paths that are no plain file: links, FIFOs and devices, all
// made in the test's own folder.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/special_files.h"
#include "support/temp_dir.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace perfora {
namespace {

namespace fs = std::filesystem;
using testing::call_beside_fifo;
using testing::error_text;
using testing::folder_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// symlink_status looks at the entry itself and does not follow it, so a link shows up as a link.
// With fs::status a link replaced by a plain file could not be told from one that was kept.
fs::file_type kind_of(const fs::path& path) {
    return fs::symlink_status(path).type();
}

// The whole message is compared, so the reason and the quotes are part of what is checked: the
// action "Cannot open file" on /d/x gives: Cannot open file "/d/x". Not a regular file.
std::string not_regular(const std::string& action, const fs::path& path) {
    return action + " \"" + path.string() + "\". Not a regular file";
}

class FileKindsTest : public ::testing::Test {
  protected:
    // A program saved the way the editor saves it.
    void save_program(const fs::path& path, const std::string& text = "NEW") {
        // The text goes through the editor's buffer, which ends the last line with CR LF on
        // saving. That is why the default "NEW" is expected on disk as "NEW\r\n".
        TextBuffer buffer;
        buffer.set_text(text);
        buffer.save_file(path.string());
    }

    TempDir dir;
};

TEST_F(FileKindsTest, aSaveThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    fs::create_directory(dir.file("real"));
    struct Case {
        const char* what;
        // Runs in the loop and not while the table is built, since every case puts its own link at
        // the same path.
        std::function<void()> make;  // makes dir/link.nc
        fs::path written;            // where the content must land
    };
    // The cases share one folder and their files stay there from round to round. The listings at
    // the end count on all of them having run, so a new case must add its names there.
    const Case cases[] = {
        {"relative link",
         [&] {
             write_file(dir.file("real") / "a.nc", "OLD\r\n");
             // A relative target is resolved from the folder that holds the link, not from the
             // working directory of the test.
             fs::create_symlink("real/a.nc", dir.file("link.nc"));
         },
         dir.file("real") / "a.nc"},
        {"chain of links",
         [&] {
             write_file(dir.file("real") / "b.nc", "OLD\r\n");
             // Two hops of different kinds: link.nc leads to hop.nc by a relative target, and
             // hop.nc to b.nc by the full path. Stopping after the first hop would put the content
             // in place of hop.nc.
             fs::create_symlink(dir.file("real") / "b.nc", dir.file("real") / "hop.nc");
             fs::create_symlink("real/hop.nc", dir.file("link.nc"));
         },
         dir.file("real") / "b.nc"},
        {"dangling link", [&] { fs::create_symlink("real/new.nc", dir.file("link.nc")); },
         dir.file("real") / "new.nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link and not the file it leads to. In the first round there is nothing to
        // remove, which fs::remove reports with false and not with an exception.
        fs::remove(dir.file("link.nc"));
        c.make();
        save_program(dir.file("link.nc"));
        // A save that renamed its new file onto the path it was given would leave a regular file
        // here.
        EXPECT_EQ(kind_of(dir.file("link.nc")), fs::file_type::symlink);
        EXPECT_EQ(read_file(c.written), "NEW\r\n");
        EXPECT_EQ(kind_of(c.written), fs::file_type::regular);
    }
    // Nothing was left beside the links or the files.
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"link.nc", "real"}));
    EXPECT_EQ(folder_names(dir.file("real")),
              (std::vector<std::string>{"a.nc", "b.nc", "hop.nc", "new.nc"}));
}

TEST_F(FileKindsTest, aCharacterDeviceIsWrittenInPlaceAndStaysADevice) {
    if (!testing::make_null_device(dir.file("null"))) {
        GTEST_SKIP() << "no device node can be made and opened here (needs root, no nodev)";
    }
    fs::create_symlink("null", dir.file("to-null.nc"));
    for (const char* name : {"null", "to-null.nc"}) {
        SCOPED_TRACE(name);
        save_program(dir.file(name));
        // The lower function is called directly as well, so that both ways to write are held to
        // leaving the node and the link alone.
        write_file_atomically(dir.file(name).string(), "wire bytes");
    }
    // Replacing the node by a renamed file would show here as a regular file.
    EXPECT_EQ(kind_of(dir.file("null")), fs::file_type::character);
    EXPECT_EQ(kind_of(dir.file("to-null.nc")), fs::file_type::symlink);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"null", "to-null.nc"}));
}

TEST_F(FileKindsTest, aFifoWithAReaderGetsTheContentAndStaysAFifo) {
    ASSERT_TRUE(testing::make_fifo(dir.file("pipe")));
    fs::create_symlink("pipe", dir.file("to-pipe.nc"));
    for (const char* name : {"pipe", "to-pipe.nc"}) {
        SCOPED_TRACE(name);
        // The reader is there first, as a program reading a pipe is.
        const int reader = ::open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // Writing and reading take turns in one thread. This works because the few bytes fit into
        // the pipe, so the save can finish before anything is read.
        save_program(dir.file(name), "G0X1\r\nM30");
        std::string got(64, '\0');
        // One read is enough: the save is over, and the 11 bytes expected are waiting together,
        // well below the 64 asked for.
        const ssize_t n = ::read(reader, got.data(), got.size());
        ::close(reader);
        // A failed read gives -1, which would turn into a huge length as a size_t. Taken as 0 it
        // compares as an empty string and fails with a readable message.
        EXPECT_EQ(got.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), "G0X1\r\nM30\r\n");
        EXPECT_EQ(kind_of(dir.file("pipe")), fs::file_type::fifo);
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"pipe", "to-pipe.nc"}));
}

TEST_F(FileKindsTest, aReaderThatGoesAwayMidSaveFailsTheSaveAndNotTheProgram) {
    ASSERT_TRUE(testing::make_fifo(dir.file("pipe")));
    // O_NONBLOCK lets the read end open with no writer there yet. Without it the open would wait
    // for the save, which starts only further down.
    const int reader = ::open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Far more than a pipe holds, so the save is still writing when the reader leaves.
    std::string program;
    // The lines come to 988,890 bytes: five fixed bytes in each of the 100,000 lines, and 488,890
    // digits. A Linux pipe holds 64 KiB by default.
    for (int n = 0; n < 100000; ++n)
        program += "G1X" + std::to_string(n) + "\r\n";
    // The save needs its own thread, because it blocks once the pipe is full and this thread must
    // be free to close the reader.
    auto save = std::async(std::launch::async, [&] { save_program(dir.file("pipe"), program); });
    pollfd ready{reader, POLLIN, 0};
    // Waits up to ten seconds for the first bytes. Closing the reader before the save has opened
    // the pipe would test the refusal of an unread FIFO instead of a write that breaks off.
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);  // the save has begun to write
    ::close(reader);
    try {
        // get() throws again, in this thread, what the save threw in its own.
        save.get();
        FAIL() << "no error";
    } catch (const FileError& e) {
        // Reported, and this process still runs: the SIGPIPE did not end it.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file \"" + dir.file("pipe").string() + "\". Broken pipe");
    }
    EXPECT_EQ(kind_of(dir.file("pipe")), fs::file_type::fifo);
}

TEST_F(FileKindsTest, aFifoThatNobodyReadsIsRefusedAtOnce) {
    ASSERT_TRUE(testing::make_fifo(dir.file("pipe")));
    // A plain open of a FIFO for writing waits until a reader comes, so a save that does not ask
    // for a non-blocking open would hang here.
    const auto call = call_beside_fifo([&] { save_program(dir.file("pipe")); }, dir.file("pipe"));
    EXPECT_FALSE(call.blocked);
    EXPECT_EQ(error_text(call.error),
              "Cannot create file \"" + dir.file("pipe").string() +
                  "\". Nobody is reading from the pipe");
    EXPECT_EQ(kind_of(dir.file("pipe")), fs::file_type::fifo);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"pipe"});
}

TEST_F(FileKindsTest, aBlockDeviceIsRefusedAndLeftAsItIs) {
    if (!testing::make_driverless_block_device(dir.file("disk"))) {
        GTEST_SKIP() << "no block device node can be made here (needs root)";
    }
    try {
        save_program(dir.file("disk"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), not_regular("Cannot create file", dir.file("disk")));
    }
    // The refusal must come before anything is put in the node's place.
    EXPECT_EQ(kind_of(dir.file("disk")), fs::file_type::block);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"disk"});
}

// Reads what it is given, but gives up loudly after a megabyte: a device that never ends would
// otherwise take all memory before the test could fail.
void read_at_most_a_megabyte(const fs::path& path) {
    std::size_t total = 0;
    // The callback gets the text piece by piece, and throwing from it is the way to break off a
    // read that has no end.
    read_text_file(path.string(), false, [&total](std::string_view chunk) {
        total += chunk.size();
        if (total > (1u << 20)) throw std::runtime_error("kept reading a file that never ends");
    });
}

TEST_F(FileKindsTest, onlyARegularFileIsLoadedAsAProgram) {
    ASSERT_TRUE(testing::make_fifo(dir.file("pipe.nc")));
    // Refused on a look at the path: /dev/zero is never opened.
    fs::create_symlink("/dev/zero", dir.file("zero.nc"));
    // Without the rights to make a device only the null.nc rounds are left out. The FIFO and the
    // link to /dev/zero are still tried with both loaders.
    const bool have_device = testing::make_null_device(dir.file("null.nc"));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> load;
    };
    const Case loaders[] = {
        {"text reader", read_at_most_a_megabyte},
        {"editor buffer",
         [](const fs::path& path) {
             TextBuffer buffer;
             buffer.load_file(path.string());
         }},
    };
    for (const auto& loader : loaders) {
        for (const char* name : {"pipe.nc", "zero.nc", "null.nc"}) {
            if (std::string_view(name) == "null.nc" && !have_device) continue;
            SCOPED_TRACE(std::string(loader.name) + " on " + name);
            const fs::path path = dir.file(name);
            // Opening a FIFO for reading waits for a writer, so a loader that opens the path
            // before it looks at its kind would block on pipe.nc.
            const auto call = call_beside_fifo([&] { loader.load(path); }, dir.file("pipe.nc"));
            EXPECT_FALSE(call.blocked);
            EXPECT_EQ(error_text(call.error), not_regular("Cannot open file", path));
        }
    }
    // A link to a regular file is a program all the same.
    write_file(dir.file("real.nc"), "G1X2\n");
    fs::create_symlink("real.nc", dir.file("link.nc"));
    TextBuffer buffer;
    buffer.load_file(dir.file("link.nc").string());
    EXPECT_EQ(buffer.line(1), "G1X2");
}

}  // namespace
}  // namespace perfora
