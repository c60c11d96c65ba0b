// The Save As box after a receive proposes the name the program gives itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/transfer_fixture.h"

namespace perfora {
namespace {

class ReceivedNameTest : public testing::TransferFixture {
  protected:
    Terminal& receive(const std::string& input) {
        std::filesystem::create_directories(dir.file("progs"));
        Terminal& s = start_format("DefaultExt=.NC\nDefaultDir=" + dir.file("progs").string() +
                                   "/\n");
        s.transfers().receive();
        port.receive(input);
        loop.process_messages();
        loop.advance(1);
        return s;
    }
};

TEST_F(ReceivedNameTest, theSaveAsBoxProposesTheProgramsOwnName) {
    const std::pair<std::string, std::string> cases[] = {
        {"%\nO1234 (FLANGE)\nG1X1\n%\n", "O1234.NC"},
        {"%_N_PART1_MPF\n;$PATH=/_N_MPF_DIR\nG0X0\nM30\n\x14", "PART1.MPF"},
        {"%\nG1X1\n%\n", ""},  // no name of its own: nothing proposed, as before
        {"%../../x\nG1\n%\n", ""},
    };
    for (const auto& [input, proposed] : cases) {
        SCOPED_TRACE(input);
        Terminal& s = receive(input);
        ASSERT_EQ(surface.last_status(), "Finished Receiving");
        s.files().save();
        ASSERT_TRUE(s.overlays().save_visible);
        EXPECT_EQ(s.overlays().save_filename, proposed);
    }
}

TEST_F(ReceivedNameTest, theOperatorMayTypeAnotherNameAndALoadedFileKeepsItsOwn) {
    Terminal& s = receive("%\nO1234\nG1X1\n%\n");
    s.files().save();
    s.files().set_save_filename("MINE");
    s.files().confirm_save_as();
    EXPECT_TRUE(std::filesystem::exists(dir.file("progs/MINE.NC")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/O1234.NC")));
    // The text now belongs to MINE.NC: a second save proposes that file, not the number.
    s.files().set_text_modified(true);
    s.files().save();
    EXPECT_EQ(s.overlays().save_filename, "MINE.NC");
}

}  // namespace
}  // namespace perfora
