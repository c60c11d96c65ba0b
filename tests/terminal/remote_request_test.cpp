// A program asked for from the control: the request recognised by the line's rules, the file
// it means found in the line's folders, and the answer when there is none.
#include "terminal/remote_request.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

#include <filesystem>

namespace perfora {
namespace {

using Lines = std::vector<std::string>;
using testing::TempDir;
using testing::write_file;

// Only the name and keys are set. The other fields keep their defaults, which the refusal test
// below depends on.
RequestRules rules_of(const std::string& name, std::vector<std::string> keys) {
    RequestRules rules;
    rules.request_name = name;
    rules.keys = std::move(keys);
    return rules;
}

TEST(RemoteRequest, isRecognisedByTheLinesRulesInTheHeadersOfEachControl) {
    // A key may end in its own separator, as in PRG=1234, or be a word with a blank before the
    // name, as in REQ 1234. The request name is matched against the program name read from the
    // header, so :9999 counts as O9999 and %_N_REQ_MPF as REQ.MPF.
    const RequestRules fanuc = rules_of("O9999", {"PRG=", "REQ"});
    const RequestRules heidenhain = rules_of("REQUEST", {"REQ"});
    const RequestRules siemens = rules_of("REQ.MPF", {"REQ"});
    struct Case {
        const char* name;
        Lines program;
        // Two rows build their rules in place. Brace initialisation of this aggregate keeps those
        // temporaries alive as long as the array; giving Case a constructor would leave the
        // references dangling.
        const RequestRules& rules;
        // No value stands both for a program that is no request and for a request whose name is
        // missing or refused; the caller cannot tell them apart.
        std::optional<std::string> wanted;
    };
    const Case cases[] = {
        {"Fanuc, key with =", {"%", "O9999 (PRG=1234)", "M30", "%"}, fanuc, "1234"},
        {"Fanuc, the comment on a line of its own", {"%", "O9999", "(REQ 1234)", "%"}, fanuc, "1234"},
        {"Haas, a name", {"%", "O09999", "(REQ MOULD-17)", "%"}, rules_of("O09999", {"REQ"}), "MOULD-17"},
        {"ISO tape colon", {"%", ":9999 (PRG=77)", "%"}, fanuc, "77"},
        {"lower-case key", {"%", "O9999 (prg=1234)", "%"}, fanuc, "1234"},
        {"Heidenhain", {"0 BEGIN PGM REQUEST MM", "1 ; REQ 5501", "2 END PGM REQUEST MM"}, heidenhain, "5501"},
        {"Siemens", {"%_N_REQ_MPF", ";REQ SHAFT_3", "M30"}, siemens, "SHAFT_3"},
        {"another program is no request", {"%", "O1234 (PRG=1234)", "%"}, fanuc, std::nullopt},
        {"a request naming nothing", {"%", "O9999 (HELLO)", "%"}, fanuc, std::nullopt},
        {"a path is refused", {"%", "O9999 (PRG=../../etc/passwd)", "%"}, fanuc, std::nullopt},
        {"a name with a blank inside is refused", {"%", "O9999 (REQ A B)", "%"}, fanuc, std::nullopt},
        {"a leading dot is refused", {"%", "O9999 (REQ .bashrc)", "%"}, fanuc, std::nullopt},
        {"dots in a row are refused", {"%", "O9999 (REQ A..B)", "%"}, fanuc, std::nullopt},
        {"a name too long is refused", {"%", "O9999 (REQ " + std::string(65, 'A') + ")", "%"}, fanuc,
         std::nullopt},
        {"no rules, no requests", {"%", "O9999 (PRG=1234)", "%"}, RequestRules{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requested_program(c.program, c.rules), c.wanted);
    }
}

TEST(RemoteRequest, findsTheProgramByTheNamesAShopGivesIt) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "mill");
    std::filesystem::create_directories(dir.path() / "old");
    for (const char* name : {"mill/O1234.NC", "mill/O5678", "mill/MOULD-17.nc", "old/o5678.nc",
                             "mill/O12345.NC", "mill/1234.TXT"})
        write_file(dir.path() / name, "%\n");
    // The last folder does not exist, and the search has to pass over it and still return what the
    // others hold.
    const std::vector<std::string> folders = {(dir.path() / "mill").string(),
                                              (dir.path() / "old").string(),
                                              (dir.path() / "missing").string()};
    // Paths are cut to folder and file name, so the expected lists do not depend on where the
    // temporary folder lies.
    auto found = [&](const std::string& name) {
        std::vector<std::string> names;
        for (const auto& path : find_requested_files(name, folders, ".NC"))
            names.push_back(std::filesystem::path(path).parent_path().filename().string() + "/" +
                            std::filesystem::path(path).filename().string());
        return names;
    };
    // The number has to match whole, so O12345.NC stays out, and 1234.TXT is left out although its
    // stem is the very name asked for.
    EXPECT_EQ(found("1234"), (Lines{"mill/O1234.NC"}));
    EXPECT_EQ(found("o1234"), (Lines{"mill/O1234.NC"}));
    // The first match has no extension and the second differs in case from the O and .NC forms.
    // Results follow the order of the folders given.
    EXPECT_EQ(found("5678"), (Lines{"mill/O5678", "old/o5678.nc"}));  // two: the answer says so
    EXPECT_EQ(found("mould-17"), (Lines{"mill/MOULD-17.nc"}));
    EXPECT_EQ(found("9"), Lines{});
}

TEST(RemoteRequest, aRequestThatFindsNoneOrTooManyIsAnsweredWithAProgramTheControlShows) {
    // No name for the answer is set here, so the O9998 below is the default one.
    const RequestRules rules = rules_of("O9999", {"REQ"});
    EXPECT_EQ(request_refusal_program(rules, "1234", 0),
              (Lines{"%", "O9998 (NOT FOUND 1234)", "%"}));
    // A count of 0 gives NOT FOUND and a count of 2 gives "2 FOUND". The name asked for is put in
    // capitals.
    EXPECT_EQ(request_refusal_program(rules, "mould-17", 2),
              (Lines{"%", "O9998 (2 FOUND MOULD-17)", "%"}));
}

TEST(RemoteRequest, theRulesAreTheFormatsKeys) {
    TempDir dir;
    write_file(dir.file("dnc.ini"),
               "[Mill]\nRequestName=O9999\nRequestKeys=PRG= | REQ\nRequestDelayMs=1500\n"
               "NotFoundName=O9990\n[Plain]\nCommPort=1\n[Wild]\nRequestName=O1\n"
               "RequestKeys=REQ\nRequestDelayMs=99999999\n");
    const IniFile ini(dir.file("dnc.ini"));
    const RequestRules mill = read_request_rules(ini, "Mill");
    EXPECT_EQ(mill.request_name, "O9999");
    // The keys are split at the bar and the blanks around it are dropped, while the = stays part
    // of the key.
    EXPECT_EQ(mill.keys, (Lines{"PRG=", "REQ"}));
    EXPECT_EQ(mill.delay_ms, 1500);
    EXPECT_EQ(mill.not_found_name, "O9990");
    // A section without request keys leaves requests switched off.
    EXPECT_FALSE(read_request_rules(ini, "Plain").enabled());
    // The delay is capped: 99999999 ms in the file becomes 600000 ms, ten minutes.
    EXPECT_EQ(read_request_rules(ini, "Wild").delay_ms, 600'000);
}

}  // namespace
}  // namespace perfora

#include "support/terminal_fixture.h"

namespace perfora {
namespace {

class RequestAnswerTest : public testing::TerminalFixture {};

// The control punches a request; after the line's delay the terminal sends what it asked for,
// or a short program that says why not.
TEST_F(RequestAnswerTest, aRequestPunchedByTheControlIsAnsweredAfterTheDelay) {
    std::filesystem::create_directories(dir.path() / "progs");
    write_file(dir.path() / "progs" / "O1234.NC", "%\r\nO1234 (BRACKET)\r\nG0 X0\r\nM30\r\n%\r\n");
    // The delay of 2000 ms is the "2 s" in the status texts below, and the checks on the wire are
    // timed around it.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\n[Mill]\nWaitForSignal=0\nDefaultDir=" +
                   (dir.path() / "progs").string() +
                   "/\nDefaultExt=.NC\nRequestName=O9999\nRequestKeys=PRG=|REQ\nRequestDelayMs=2000\n");
    struct Case {
        const char* request;
        // Empty when nothing may be sent back, as for the program that is no request.
        std::string answer;
        std::string said;
    };
    const Case cases[] = {
        {"%\r\nO9999 (PRG=1234)\r\n%\r\n", "%\r\nO1234 (BRACKET)\r\nG0 X0\r\nM30\r\n%\r\n",
         "Request for 1234: O1234.NC, answered in 2 s"},
        {"%\r\nO9999 (REQ 77)\r\n%\r\n", "%\r\nO9998 (NOT FOUND 77)\r\n%\r\n",
         "Request for 77: not found, answered in 2 s"},
        // No request: a program kept as received.
        {"%\r\nO5555 (PRG=1234)\r\n%\r\n", "", "Finished Receiving"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Terminal& s = start();
        s.transfers().receive();
        loop.advance(50);
        port.receive(c.request);
        loop.process_messages();
        loop.advance(500);
        // Emptied so that the wire holds only what is sent from here on. The check after the next
        // advance falls 1500 ms after the request, short of the 2000 ms delay.
        port.wire.clear();
        loop.advance(1000);
        EXPECT_EQ(port.wire, "") << "answered before the delay";
        // The status already names the file found, or says there is none, while the answer is
        // still waiting for its delay.
        EXPECT_EQ(s.status_line().text(), c.said);
        // This brings the time since the request to 2600 ms, past the delay, and settle() then
        // lets the sending finish before the wire is compared.
        loop.advance(1100);
        settle();
        EXPECT_EQ(port.wire, c.answer);
        s.transfers().reset();
        loop.advance(50);
    }
}

}  // namespace
}  // namespace perfora
