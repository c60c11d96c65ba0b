// The window started on a program named on its command line: a file manager's "Open With".
#include "terminal/program_argument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/terminal_fixture.h"

namespace perfora {
namespace {

using testing::write_file;

TEST(WindowArguments, takeAtMostOneProgram) {
    struct Case {
        std::vector<std::string> args;
        std::string program;  // the program named, or empty
        bool ok;
    };
    const Case cases[] = {
        {{}, "", true},
        {{"O1.NC"}, "O1.NC", true},
        {{"/srv/nc/O1 rough.nc"}, "/srv/nc/O1 rough.nc", true},
        {{"--", "-O1.NC"}, "-O1.NC", true},
        {{"--"}, "", true},
        {{"-O1.NC"}, "", false},
        {{"--send", "O1.NC"}, "", false},
        {{"O1.NC", "O2.NC"}, "", false},
        {{""}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const WindowArguments parsed = parse_window_arguments(c.args);
        EXPECT_EQ(parsed.error.empty(), c.ok) << parsed.error;
        EXPECT_EQ(parsed.program, c.program);
        // A refusal says what is wrong in one line.
        if (!c.ok) {
            EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        }
    }
}

TEST(WindowArguments, answerHelpAndVersionBeforeAnythingElse) {
    using Request = WindowArguments::Request;
    struct Case {
        std::vector<std::string> args;
        Request request;
    };
    const Case cases[] = {
        {{"--help"}, Request::kHelp},
        {{"-h"}, Request::kHelp},
        {{"O1.NC", "--help"}, Request::kHelp},
        {{"--unknown", "--help"}, Request::kHelp},  // the usage is what a wrong line needs
        {{"--version"}, Request::kVersion},
        {{"--version", "-h"}, Request::kHelp},
        {{"--", "--help"}, Request::kWindow},  // a program called --help
        {{"O1.NC"}, Request::kWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const WindowArguments parsed = parse_window_arguments(c.args);
        EXPECT_EQ(parsed.request, c.request);
        if (c.request != Request::kWindow) {
            EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        }
    }
    EXPECT_EQ(parse_window_arguments({"--", "--help"}).program, "--help");
    // help2man reads the usage line and the options from it.
    EXPECT_TRUE(window_usage().starts_with("Usage: perfora "));
    EXPECT_NE(window_usage().find("--version"), std::string::npos);
}

class ProgramArgumentTest : public testing::TerminalFixture {
  protected:
    // A text format whose default folder is progs/ and which lists only .NC files.
    void write_formats(const std::string& file_type = "0") {
        std::filesystem::create_directories(dir.file("progs"));
        std::filesystem::create_directories(dir.file("other"));
        write_file(dir.file("progs/O1.NC"), "O1\r\n");
        write_file(dir.file("other/O7.NC"), "%\r\nO7\r\nG0X7\r\n%\r\n");
        write_file(dir.file("other/O8.tap"), "O8\r\nG1F100\r\n");
        write_file(
            dir.file("dnc.ini"),
            "[Tapehouse]\nLastMachine=Mill\n[Mill]\nDefaultDir=" + dir.file("progs").string() +
                "\nDefaultExt=.NC\nFilterFiles=1\nFileType=" + file_type + "\n");
    }
    // Start-up as the window runs it: the argument is taken before the first show.
    Terminal& start_on(const std::string& argument) {
        Terminal& t = start(false);
        open_program_argument(t, argument);
        t.window_shown();
        loop.advance(10);
        return t;
    }
    std::string other() const { return dir.file("other").string() + "/"; }
};

TEST_F(ProgramArgumentTest, aListedProgramIsOpenedAsADoubleTapOpensIt) {
    write_formats();
    Terminal& t = start_on(dir.file("other/O7.NC").string());
    EXPECT_EQ(t.folders().current_folder(), other());
    EXPECT_EQ(editor.line_count(), 4);
    EXPECT_EQ(editor.line(3), "G0X7");
    EXPECT_EQ(t.files().current_file(), other() + "O7.NC");
    EXPECT_FALSE(t.files().is_text_modified());
    // The browser holds it as the tapped file, as the Mazatrol sender and Save As expect.
    EXPECT_EQ(t.browser().selected_file_path(), other() + "O7.NC");
}

TEST_F(ProgramArgumentTest, aRelativeNameIsTakenFromTheWorkingFolder) {
    write_formats();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.file("other"));
    Terminal& t = start_on("O7.NC");
    std::filesystem::current_path(before);
    EXPECT_EQ(t.files().current_file(), other() + "O7.NC");
    EXPECT_EQ(editor.line(2), "O7");
}

TEST_F(ProgramArgumentTest, aProgramTheFormatsFilterHidesIsLoadedAllTheSame) {
    write_formats();
    Terminal& t = start_on(dir.file("other/O8.tap").string());
    EXPECT_EQ(t.folders().current_folder(), other());
    EXPECT_EQ(editor.line(2), "G1F100");
    EXPECT_EQ(t.files().current_file(), other() + "O8.tap");
    EXPECT_FALSE(t.files().is_text_modified());
}

TEST_F(ProgramArgumentTest, withAMazatrolFormatAListedFileIsDescribedAndAnUnlistedOneIsNamed) {
    write_formats("2");
    Terminal& t = start_on(dir.file("other/O7.NC").string());
    // The double tap's Mazatrol view: an NC program is not a Mazatrol file.
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes[0].message, "Not a Mazatrol File");
    EXPECT_EQ(t.browser().selected_file_path(), other() + "O7.NC");

    write_file(dir.file("other/.hidden.MAZ"), "x");
    surface.boxes.clear();
    start_on(dir.file("other/.hidden.MAZ").string());
    EXPECT_TRUE(surface.boxes.empty());
    EXPECT_EQ(surface.statuses.back().text, "Mazatrol- Not Listed: .hidden.MAZ");
    EXPECT_EQ(editor.line_count(), 0);
}

TEST_F(ProgramArgumentTest, aFolderIsBrowsedAndNothingIsLoaded) {
    write_formats();
    Terminal& t = start_on(dir.file("other").string());
    EXPECT_EQ(t.folders().current_folder(), other());
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_EQ(t.files().current_file(), "");
}

TEST_F(ProgramArgumentTest, whatIsNoProgramFileIsRefusedWithoutOpeningIt) {
    write_formats();
    // A fifo would hold the start for ever on its first read; a device is never opened.
    const std::string fifo = dir.file("other/pipe.NC").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.file("other/gone.NC").string();
    for (const std::string& argument : {fifo, missing}) {
        SCOPED_TRACE(argument);
        Terminal& t = start_on(argument);
        EXPECT_EQ(t.folders().current_folder(), dir.file("progs").string() + "/");
        EXPECT_EQ(editor.line_count(), 0);
        EXPECT_EQ(t.files().current_file(), "");
        EXPECT_EQ(surface.statuses.back().text, "Cannot Open " + argument);
    }
}

TEST_F(ProgramArgumentTest, onlyTheFirstListingOpensIt) {
    write_formats();
    Terminal& t = start_on(dir.file("other/O7.NC").string());
    t.files().clear_button();
    t.folders().list_folder(other());
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_EQ(t.files().current_file(), "");
}

}  // namespace
}  // namespace perfora
