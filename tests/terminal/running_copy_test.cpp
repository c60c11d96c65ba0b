// A text receive keeps a copy of its whole lines on disk while it runs, so that a crash of the
// terminal itself cannot take what the machine punched out; its end decides what stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "config/translations.h"
#include "support/transfer_fixture.h"
#include "terminal/received_copies.h"
#include "text/text_file.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::write_file;

class RunningCopyTest : public testing::TransferFixture {
  protected:
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("received"), error))
            found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    void arrive(const std::string& bytes) {
        port.receive(bytes);
        loop.process_messages();
    }
};

const std::string kKeys = "DefaultExt=.nc\n";

TEST_F(RunningCopyTest, itHoldsTheWholeLinesAndTakesTheProgramsNameOnceItIsKnown) {
    Terminal& s = start_format(kKeys);
    s.transfers().receive();
    EXPECT_TRUE(files().empty());  // armed, nothing came yet

    // Made at the first byte, under "received" and the time: the name is not there yet.
    arrive("%");
    auto running = files();
    ASSERT_EQ(running.size(), 1u);
    std::smatch first;
    const std::string first_name = running[0].filename().string();
    ASSERT_TRUE(std::regex_match(first_name, first,
                                 std::regex(R"(received-(\d{8}T\d{6}Z)\.partial)")))
        << first_name;
    EXPECT_EQ(read_file(running[0]), "");
    EXPECT_EQ(s.transfers().running_copy_path(), running[0].string());
    arrive("\r\n");
    EXPECT_EQ(read_file(running[0]), "%\r\n");

    // The program names itself: the file takes that name, with the time it was begun.
    arrive("O1234 (FLANGE)\r\nG1X1\r\nG1Y");
    running = files();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].filename().string(), "O1234-" + first[1].str() + ".nc.partial");
    EXPECT_EQ(read_file(running[0]), "%\r\nO1234 (FLANGE)\r\nG1X1\r\n");  // not the cut line

    arrive("2.\r\nM30\r\n%\r\n");
    loop.advance(10);
    EXPECT_TRUE(s.transfers().running_copy_path().empty());
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(surface.last_status(), Translations::ui_finished_receiving);
}

TEST_F(RunningCopyTest, howTheReceiveEndsDecidesWhatStays) {
    struct Case {
        const char* what;
        std::string keys;
        std::string rest;  // what arrives after the first lines
        std::function<void(Terminal&)> end;
        std::string kept;  // the copy's name, as a pattern; empty: nothing stays
    };
    const Case cases[] = {
        {"second %", "", "M30\n%\n", [this](Terminal&) { loop.advance(10); }, ""},
        {"DC4", "", "M30\n\x14", [this](Terminal&) { loop.advance(10); }, ""},
        {"Reset", "", "G1Y", [](Terminal& s) { s.transfers().reset(); }, R"(O77-\d{8}T\d{6}Z\.nc)"},
        {"silence", "AfterReceiveTimer=1\nAutoReceiveSeconds=2\n", "G1Y",
         [this](Terminal&) { loop.advance(2001); }, R"(O77-\d{8}T\d{6}Z\.nc)"},
        {"window closed", "", "", [](Terminal& s) { s.shut_down(); }, R"(O77-\d{8}T\d{6}Z\.nc)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.file("received"));
        Terminal& s = start_format(kKeys + c.keys);
        s.transfers().receive();
        arrive("%\nO77\nG1X1\n" + c.rest);
        ASSERT_EQ(files().size(), 1u);
        c.end(s);
        const auto left = files();
        if (c.kept.empty()) {
            EXPECT_TRUE(left.empty()) << left.front();
            continue;
        }
        // Only the copy made at the end, of everything that arrived, the cut line too.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left[0].filename().string(), std::regex(c.kept))) << left[0];
        EXPECT_EQ(left[0].string(), s.transfers().last_received_copy());
        std::string whole = "%\r\nO77\r\nG1X1\r\n";
        if (!c.rest.empty()) whole += c.rest + "\r\n";
        EXPECT_EQ(read_file(left[0]), whole);
    }
}

TEST_F(RunningCopyTest, anOlderFileIsNeverReplacedAndNoFolderNeverStopsTheReceive) {
    // Files of an earlier run in every second the copy could be begun in.
    std::filesystem::create_directories(dir.file("received"));
    const auto now = std::chrono::system_clock::now();
    std::vector<std::filesystem::path> older;
    for (int second = 0; second < 3; ++second) {
        const std::string stamp = utc_stamp(now + std::chrono::seconds(second));
        for (const std::string name : {"received-" + stamp + ".partial",
                                       "O1234-" + stamp + ".nc.partial"}) {
            older.push_back(dir.file("received/" + name));
            write_file(older.back(), "older");
        }
    }
    Terminal& s = start_format(kKeys);
    s.transfers().receive();
    arrive("%\nO1234\nG1X1\n");
    const std::string running = s.transfers().running_copy_path();
    EXPECT_TRUE(std::regex_search(running, std::regex(R"(/O1234-\d{8}T\d{6}Z-2\.nc\.partial$)")))
        << running;
    EXPECT_EQ(read_file(running), "%\r\nO1234\r\nG1X1\r\n");
    for (const auto& path : older)
        EXPECT_EQ(read_file(path), "older") << path;
    arrive("%\n");
    loop.advance(10);
    EXPECT_FALSE(std::filesystem::exists(running));

    // A file where the folder should be: no copy runs, the receive goes on to its end.
    std::filesystem::remove_all(dir.file("received"));
    write_file(dir.file("received"), "");
    s.transfers().receive();
    arrive("%\nO1\nG1X1\n%");
    loop.advance(10);
    EXPECT_TRUE(s.transfers().running_copy_path().empty());
    EXPECT_EQ(surface.last_status(), Translations::ui_finished_receiving);
    EXPECT_EQ(editor.line_count(), 4);
}

}  // namespace
}  // namespace perfora
