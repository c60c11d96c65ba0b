// A receive cut short keeps what arrived: in the editor, marked unsaved, and as a copy in
// received/ of the data folder, whatever ended it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "support/transfer_fixture.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// copies() reads the disk and lines() reads the editor at the moment of the call, so a test can
// look at either one while a receive runs and again after it has ended.
class ReceivedCopiesTest : public testing::TransferFixture {
  protected:
    // The error code makes a missing folder, or a plain file under that name, give an empty list
    // instead of an exception. Iteration order is unspecified, hence the sort.
    std::vector<std::filesystem::path> copies() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("received"), error))
            found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Editor lines count from 1, so the loop includes line_count() itself.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int n = 1; n <= editor.line_count(); ++n)
            out.push_back(editor.line(n));
        return out;
    }
};

// The extension here is the one the file name patterns below expect, and the five seconds are what
// the silence case waits out.
const std::string kKeys = "DefaultExt=.nc\nAfterReceiveTimer=1\nAutoReceiveSeconds=5\n";
// The machine stops in the middle of a line: the cut line is part of what arrived.
const std::string kArrived = "%\nO1234 (FLANGE)\nG1X1\nG1Y";
// This is kArrived with each LF written as CR LF, and with the cut line G1Y closed by a line end
// it never received.
const std::string kCopy = "%\r\nO1234 (FLANGE)\r\nG1X1\r\nG1Y\r\n";

TEST_F(ReceivedCopiesTest, everyEndWithoutAnEndMarkLeavesACopyAndTheTextUnsaved) {
    struct Case {
        const char* what;
        std::function<void(Terminal&)> end;
        // False only for Clear answered No, which empties the editor; the copy on disk is expected
        // even then.
        bool editor_keeps;
    };
    const Case cases[] = {
        {"Reset", [](Terminal& s) { s.transfers().reset(); }, true},
        {"Clear answered No",
         [this](Terminal& s) {
             surface.answers = {kAnswerNo};
             s.transfers().clear();
         },
         false},
        {"Clear answered Cancel",
         [this](Terminal& s) {
             surface.answers = {kAnswerCancel};
             s.transfers().clear();
         },
         true},
        {"silence", [this](Terminal&) { loop.advance(5001); }, true},
        {"window closed", [](Terminal& s) { s.shut_down(); }, true},
        // Last: the byte the lost port never gave would reach the next receive.
        {"port lost",
         [this](Terminal&) {
             // The byte is there to provoke a read, which read_fails then makes fail. The "1" must
             // show up neither in the copy nor in the editor, where the last line stays G1Y.
             port.go_away();
             port.read_fails = true;
             port.receive("1");
             loop.process_messages();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start without copies, or the counts of exactly one below would include
        // those of the case before.
        std::filesystem::remove_all(dir.file("received"));
        Terminal& s = start_format(kKeys);
        s.transfers().receive();
        port.receive(kArrived);
        loop.process_messages();
        // While it runs, the one file is its running copy, of the whole lines so far.
        const auto running = copies();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_TRUE(std::regex_match(running[0].filename().string(),
                                     std::regex(R"(O1234-\d{8}T\d{6}Z\.nc\.partial)")))
            << running[0];
        // G1Y is missing here because its line end has not come; it joins the copy only when the
        // receive ends.
        EXPECT_EQ(testing::read_file(running[0]), "%\r\nO1234 (FLANGE)\r\nG1X1\r\n");
        c.end(s);
        const auto kept = copies();
        // One file in all means the .partial name is gone as well as the finished one being there.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                                     std::regex(R"(O1234-\d{8}T\d{6}Z\.nc)")))
            << kept[0];
        EXPECT_EQ(testing::read_file(kept[0]), kCopy);
        EXPECT_EQ(s.transfers().last_received_copy(), kept[0].string());
        if (c.editor_keeps) {
            EXPECT_EQ(lines(), (std::vector<std::string>{"%", "O1234 (FLANGE)", "G1X1", "G1Y"}));
            EXPECT_TRUE(s.files().is_text_modified());
        } else {
            EXPECT_EQ(editor.line_count(), 0);
        }
    }
}

// Reset and Clear still run after each input, to show that neither makes a copy once a receive has
// finished by itself, or when it ends with no bytes taken.
TEST_F(ReceivedCopiesTest, aReceiveThatEndsItselfOrTookNothingLeavesNoCopy) {
    const std::pair<const char*, std::string> cases[] = {
        {"second %", "%\nO1\nG1X1\n%\n"},
        {"DC4", "O1\nG1X1\n\x14"},
        {"nothing arrived", ""},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        Terminal& s = start_format(kKeys);
        s.transfers().receive();
        port.receive(input);
        loop.process_messages();
        loop.advance(1);
        s.transfers().reset();
        surface.answers = {kAnswerNo};
        s.transfers().clear();
        EXPECT_TRUE(copies().empty());
    }
}

TEST_F(ReceivedCopiesTest, anOlderCopyIsNeverReplaced) {
    // Both programs are O1234 and can arrive within the same second, so their stamped names could
    // clash. They differ only in the last line, which tells the two copies apart.
    for (const char* program : {"%\nO1234\nG1X1", "%\nO1234\nG1X2"}) {
        Terminal& s = start_format(kKeys);
        s.transfers().receive();
        port.receive(program);
        loop.process_messages();
        s.transfers().reset();
    }
    const auto kept = copies();
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> texts = {testing::read_file(kept[0]), testing::read_file(kept[1])};
    // The order of the file names need not be the order of arrival, so the texts are compared
    // sorted.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"%\r\nO1234\r\nG1X1\r\n", "%\r\nO1234\r\nG1X2\r\n"}));
}

TEST_F(ReceivedCopiesTest, aProgramWithoutANameIsKeptAsReceivedAndAFolderInTheWayIsSaid) {
    // With no DefaultExt set and no program number in the text, the name is just "received-" and
    // the time stamp, without an extension.
    Terminal& s = start_format("");
    s.transfers().receive();
    port.receive("G1X1\nG1Y");
    loop.process_messages();
    s.transfers().reset();
    const auto kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                                 std::regex(R"(received-\d{8}T\d{6}Z)")))
        << kept[0];

    // A file where the folder should be: the text stays in the editor and the operator is told.
    std::filesystem::remove_all(dir.file("received"));
    testing::write_file(dir.file("received"), "");
    s.transfers().receive();
    port.receive("G1X1\nG1Y");
    loop.process_messages();
    // Cleared right before the reset, so that the one message counted below comes from ending this
    // receive.
    surface.messages.clear();
    s.transfers().reset();
    EXPECT_TRUE(s.transfers().last_received_copy().empty());
    ASSERT_EQ(surface.messages.size(), 1u);
    EXPECT_NE(surface.messages[0].find("No copy of the received text was kept"), std::string::npos)
        << surface.messages[0];
    // Two lines and not four: the second receive does not add to the text the first one left.
    EXPECT_EQ(editor.line_count(), 2);
    EXPECT_TRUE(s.files().is_text_modified());
}

}  // namespace
}  // namespace perfora
