// The control punches a Mazatrol program: the terminal answers each message after its pause
// and stores the blocks byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "file_size_limit.h"
#include "mazatrol_fixture.h"
#include "text/text_file.h"

namespace perfora {
namespace {

using testing::Block;
using testing::eot_word;

class MazatrolReceiveTest : public testing::MazatrolFixture {
  protected:
    Terminal& receiving() {
        std::filesystem::remove(dir.file("got.maz"));  // no question about overwriting
        Terminal& s = start_mazatrol();
        start_receive(s, "got.maz");
        return s;
    }
    std::string received() const { return testing::read_file(dir.file("got.maz")); }
};

// 64 bytes from `first` up: the upper half of the byte range goes into the blocks.
std::string high_bytes(int first) {
    std::string out;
    for (int i = first; i < first + 64; ++i)
        out.push_back(static_cast<char>(i));
    return out;
}

TEST_F(MazatrolReceiveTest, confirmingTheSaveBoxArmsTheReceive) {
    Terminal& s = start_mazatrol();
    editor.set_text("old\r\ntext\r\n");
    s.folders().list_folder(dir.folder());
    s.transfers().receive();
    EXPECT_TRUE(s.overlays().save_visible);
    EXPECT_EQ(s.overlays().save_title, "Save Mazatrol To:");
    // Until the file is there, the control's messages go unanswered.
    machine_says(eot_word("p2"));
    EXPECT_TRUE(writes.empty());

    s.files().set_save_filename("got.maz");
    s.files().confirm_save_as();
    EXPECT_FALSE(s.overlays().save_visible);
    EXPECT_EQ(surface.last_status(), mazatrol("Waiting For Data"));
    EXPECT_FALSE(surface.buttons_enabled);
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_EQ(s.files().current_file(), dir.folder() + "got.maz");
    EXPECT_TRUE(std::filesystem::exists(dir.file("got.maz")));
    EXPECT_EQ(port.opens, 1);  // the port stays as it was opened at start-up
}

TEST_F(MazatrolReceiveTest, eachShortMessageHasItsAnswerAfter200Ms) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"8q", eot_word("8q"), {eot_word("q08")}},
        {"q", eot_word("q"), {eot_word("q08")}},
        {"trailing blanks do not count", eot_word("q   "), {eot_word("q08")}},
        {"a lone EOT asks nothing", eot_word(""), {}},
        {"blanks and an EOT ask nothing", eot_word("  "), {}},
        {"p2 asks for readiness", eot_word("p2"), {eot_word("p0A")}},
        {"8q inside a longer word is just a word", eot_word("8qq"), {eot_word("p08")}},
        {"anything else is acknowledged", eot_word("p9"), {eot_word("p08")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receiving();
        const std::int64_t t0 = loop.now_ms();
        machine_says(c.input);
        EXPECT_EQ(written(), c.answers);
        for (const Write& w : writes)
            EXPECT_EQ(w.at, t0 + 200);
        EXPECT_EQ(received(), "");
    }
}

TEST_F(MazatrolReceiveTest, blocksAreStoredByteForByteAndCounted) {
    receiving();
    const std::string counted_a = Block("1000").put(10, high_bytes(0x80));
    const std::string program = Block("1100").put(20, "\x03").put(30, "\xff\xfe");
    const std::string counted_b = Block("1001").put(10, high_bytes(0xC0));

    machine_says(eot_word(""));  // a lone EOT first changes nothing
    machine_says(counted_a);
    EXPECT_EQ(surface.last_status(), mazatrol("Received 1 Blocks"));
    EXPECT_TRUE(status_seen(mazatrol("Receiving Data")));
    machine_says(program);
    EXPECT_EQ(surface.last_status(), mazatrol("Received 1 Blocks"));
    // An acknowledgement that ran into the block is not stored.
    machine_says("p08" + counted_b);
    EXPECT_EQ(surface.last_status(), mazatrol("Received 2 Blocks"));
    EXPECT_EQ(written(), std::vector<std::string>(3, eot_word("p08")));

    machine_says(eot_word("pA"));
    machine_says(eot_word("pA"));
    EXPECT_EQ(received(), counted_a + program + counted_b);
}

TEST_F(MazatrolReceiveTest, aPortLostMidExchangeSaysSo) {
    receiving();
    machine_says(Block("1000").put(10, high_bytes(0x80)));
    ASSERT_EQ(surface.last_status(), mazatrol("Received 1 Blocks"));
    // A device server's connection ends between two blocks: the last arrival reads a failure.
    port.go_away();
    port.read_fails = true;
    machine_says("p");
    EXPECT_EQ(surface.last_status(), mazatrol("Serial Port Lost: Comm 1"));
    EXPECT_FALSE(port.is_open());
}

TEST_F(MazatrolReceiveTest, aRepeatedReadinessQuestionStillLetsTheBlocksThrough) {
    // The control asks again when the first answer is slow in coming; both questions may wait
    // in the same read.
    receiving();
    machine_says(eot_word("p2") + eot_word("p2"));
    machine_says(Block("1000"));
    EXPECT_EQ(written(),
              (std::vector<std::string>{eot_word("p0A"), eot_word("p0A"), eot_word("p08")}));
    machine_says(eot_word("pA"));
    machine_says(eot_word("pA"));
    EXPECT_EQ(received(), std::string(Block("1000")));
}

TEST_F(MazatrolReceiveTest, moreThan100CharactersMakeABlock) {
    // STX, the code, filler and EOT: `size` characters in all.
    const auto message = [](std::size_t size) {
        return std::string(1, '\x02') + "1000" + std::string(size - 6, 'A') + "\x04";
    };
    receiving();
    machine_says(message(100));
    EXPECT_EQ(written(), std::vector<std::string>{eot_word("p08")});
    EXPECT_EQ(surface.last_status(), mazatrol("Receiving Data"));
    machine_says(message(101));
    EXPECT_EQ(surface.last_status(), mazatrol("Received 1 Blocks"));
    machine_says(eot_word("pA"));
    machine_says(eot_word("pA"));
    EXPECT_EQ(received(), message(101));
}

TEST_F(MazatrolReceiveTest, twoEndMarksFinishAfterTheClosingPause) {
    Terminal& s = receiving();
    machine_says(Block("1000"));
    clear_writes();

    std::int64_t t0 = loop.now_ms();
    machine_says(eot_word("pA"));
    EXPECT_EQ(writes, (std::vector<Write>{{t0 + 200, eot_word("p08")}}));
    EXPECT_EQ(surface.last_status(), mazatrol("Receiving Data"));
    EXPECT_FALSE(surface.buttons_enabled);

    clear_writes();
    t0 = loop.now_ms();
    machine_says(eot_word("xpA"));
    EXPECT_EQ(writes,
              (std::vector<Write>{{t0 + 200, eot_word("p08")}, {t0 + 1300, eot_word("p08")}}));
    EXPECT_EQ(surface.last_status(), mazatrol("Finished Receiving"));
    EXPECT_TRUE(surface.buttons_enabled);
    EXPECT_TRUE(s.transfer().cancel_requested);
    EXPECT_FALSE(s.mazatrol().receive_file_open());
    EXPECT_EQ(received(), std::string(Block("1000")));
    EXPECT_GE(item_index(s, "got.maz"), 0);  // the folder was listed again

    // The exchange is over: what comes now is let go.
    clear_writes();
    machine_says(eot_word("q"));
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(port.input.empty());
}

TEST_F(MazatrolReceiveTest, resetDeletesAReceiveFileThatGotNothing) {
    Terminal& s = receiving();
    machine_says(eot_word("p2"));
    s.transfers().reset();
    EXPECT_FALSE(std::filesystem::exists(dir.file("got.maz")));
    EXPECT_TRUE(surface.buttons_enabled);

    receiving();
    machine_says(Block("1000"));
    terminal->transfers().reset();
    EXPECT_EQ(received(), std::string(Block("1000")));
    EXPECT_FALSE(terminal->mazatrol().receive_file_open());
}

TEST_F(MazatrolReceiveTest, aResetDuringThePauseKeepsTheAnswerBack) {
    receiving();
    reset_during_the_next_pause();
    machine_says(Block("1000"));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(received(), std::string(Block("1000")));
}

TEST_F(MazatrolReceiveTest, aReceiveFileThatCannotBeCreatedStartsNothing) {
    Terminal& s = start_mazatrol();
    std::filesystem::create_directory(dir.file("taken.maz"));
    s.folders().list_folder(dir.folder());
    s.transfers().receive();
    s.files().set_save_filename("taken.maz");
    surface.answers.push_back(kAnswerYes);  // overwrite
    EXPECT_THROW(s.files().confirm_save_as(), FileError);
    EXPECT_TRUE(s.overlays().save_visible);
    EXPECT_TRUE(surface.buttons_enabled);
    machine_says(eot_word("p2"));
    EXPECT_TRUE(writes.empty());
}

TEST_F(MazatrolReceiveTest, aBlockThatCannotBeStoredIsNotAcknowledgedAndEndsTheReceive) {
    Terminal& s = receiving();
    const std::string first = Block("1000");
    const std::string second = Block("1001");
    const std::string third = Block("1002");
    {
        // Room for the first block and half of the second.
        testing::FileSizeLimit limit(200);
        machine_says(first);
        EXPECT_EQ(written(), std::vector<std::string>{eot_word("p08")});
        clear_writes();
        machine_says(second);
        // The control hears nothing more: not the block, nor the rest of the program, nor
        // its end marks.
        machine_says(third);
        machine_says(eot_word("pA"));
        machine_says(eot_word("pA"));
    }
    EXPECT_TRUE(writes.empty());
    const std::string reason =
        "Cannot write file \"" + dir.folder() + "got.maz\". " + std::strerror(EFBIG);
    EXPECT_EQ(surface.last_status(), mazatrol(reason));
    EXPECT_FALSE(status_seen(mazatrol("Finished Receiving")));
    // Only what was stored is counted.
    EXPECT_FALSE(status_seen(mazatrol("Received 2 Blocks")));
    EXPECT_TRUE(surface.buttons_enabled);
    EXPECT_TRUE(s.transfer().cancel_requested);
    EXPECT_FALSE(s.mazatrol().receive_file_open());
    EXPECT_EQ(received().substr(0, first.size()), first);
    EXPECT_LE(received().size(), 200u);
}

}  // namespace
}  // namespace perfora
