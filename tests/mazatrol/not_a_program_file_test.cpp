// Only a regular file is a Mazatrol program: the describer and the send input refuse FIFOs and
// devices before they read, or even open, them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "mazatrol/mazatrol_file.h"
#include "mazatrol/mazatrol_streams.h"
#include "mazatrol_blocks.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "text/text_file.h"

namespace perfora {
namespace {

namespace fs = std::filesystem;
using testing::call_beside_fifo;
using testing::error_text;
using testing::TempDir;

class NotAProgramFileTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// Opening a FIFO that has no writer blocks the caller, so a refusal made too late would hang the
// reader. call_beside_fifo() reports that as `blocked`, and both readers must fail with the very
// same message.
TEST_F(NotAProgramFileTest, aFifoOrADeviceIsRefusedBeforeAnythingIsRead) {
    ASSERT_TRUE(testing::make_fifo(dir.file("pipe.maz")));
    // Refused on a look at the path: /dev/zero is never opened.
    fs::create_symlink("/dev/zero", dir.file("zero.maz"));
    // Making a device node usually takes privileges that a test run may lack; that name is then
    // skipped below.
    const bool have_device = testing::make_null_device(dir.file("null.maz"));
    struct Reader {
        const char* what;
        std::function<void(const std::string&)> read;
    };
    const Reader readers[] = {
        {"describer", [](const std::string& path) { describe_mazatrol_file(path); }},
        {"send input",
         [](const std::string& path) {
             // Construction and the first get() are both inside the call, so the refusal counts
             // whichever of them raises it.
             MazatrolInput input(path);
             char byte = 0;
             input.get(byte);
         }},
    };
    for (const auto& reader : readers) {
        for (const char* name : {"pipe.maz", "zero.maz", "null.maz"}) {
            if (std::string_view(name) == "null.maz" && !have_device) continue;
            SCOPED_TRACE(std::string(reader.what) + " on " + name);
            const std::string path = dir.file(name).string();
            const auto call = call_beside_fifo([&] { reader.read(path); }, dir.file("pipe.maz"));
            EXPECT_FALSE(call.blocked);
            EXPECT_EQ(error_text(call.error),
                      "Cannot open file \"" + path + "\". Not a regular file");
        }
    }
}

TEST_F(NotAProgramFileTest, aLinkToAProgramIsAProgram) {
    testing::write_file(dir.file("real.maz"),
                        std::string(testing::Block("3121")) + std::string(testing::Block("1000")));
    fs::create_symlink("real.maz", dir.file("link.maz"));
    // Only the control lines come out: the second block is a 1000, and the file has no 1100 block
    // to give a work number.
    EXPECT_EQ(describe_mazatrol_file(dir.file("link.maz").string()),
              "---------------\r\nControl: M32");
    MazatrolInput input(dir.file("link.maz").string());
    char byte = 0;
    ASSERT_TRUE(input.get(byte));
    // The first byte of the real file, the STX that opens a block, shows that the link was
    // followed.
    EXPECT_EQ(byte, '\x02');
}

}  // namespace
}  // namespace perfora
