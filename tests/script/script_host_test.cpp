// The script host and the ScriptDesignOps library on the whole core: the slots at Send and
// Receive, the filters on every line, the globals, and what scripts can do to a transfer.
#include "script/script_host.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "serial/transfer_journal.h"

#include <cstdlib>

#include "script/host_library.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::write_file;

// Drives the script host through a whole Terminal on the fixture's fake port, event loop, editor
// and recording surface. Most tests write Lua files into the data folder, start a format whose
// keys name them, load program lines, send or receive, let the loop settle, and compare the bytes
// on the wire, the boxes and the status. The others run a snippet and read its answer from
// io_line, where the script's SetIOLine leaves it. The snippet helpers use the terminal, so
// start_format has to come before them. The last test needs no fixture and builds its own
// Terminal.
class ScriptHostTest : public testing::TransferFixture {
  protected:
    // A script file in the data folder.
    std::string script(const std::string& name, const std::string& code) {
        write_file(dir.file(name), code);
        return dir.file(name).string();
    }

    // Runs a snippet as the loaded script, as an event script would run.
    void run(const std::string& code) {
        // The slot is loaded from the path in the live settings, so the path must be set before
        // load_script_slot. Each call overwrites the same snippet.lua and loads it anew.
        terminal->live().send_event = script("snippet.lua", code);
        terminal->scripts().load_script_slot(ScriptHost::kSendEvent);
        // A fatal assertion in a helper leaves only the helper: a snippet that does not compile is
        // not run, but the calling test goes on. A ScriptError raised while the snippet runs
        // passes through to the caller, which is what the EXPECT_THROW checks rely on.
        ASSERT_TRUE(terminal->scripts().slot_compiled(ScriptHost::kSendEvent));
        terminal->scripts().run_script();
    }

    // A global a snippet left behind, as text.
    std::string global(int n) {
        run("SetIOLine(tostring(Global" + std::to_string(n) + "))");
        return terminal->scripts().io_line;
    }
};

TEST_F(ScriptHostTest, outputFilterRewritesEveryLineOnTheWire) {
    // The script skips the change when GetValue_S gives -9999.9999. F100 becomes 100 * 0.8 = 80,
    // written as "F80.", and F250 becomes "F200."; G1X20 has no F and goes out as it is.
    script("feed.lua",
           "local f = GetValue_S('F', GetIOLine())\n"
           "if f ~= -9999.9999 then SetIOLine(ChangeV_S('F', f, f * 0.8, 1, GetIOLine())) end\n");
    // With WaitForSignal=0 the send does not wait for the machine to ask for data, so settle can
    // carry it to its end.
    Terminal& s =
        start_format("WaitForSignal=0\nOutputFilter=" + dir.file("feed.lua").string() + "\n");
    load({"G1X10F100", "G1X20", "G1X30F250"});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "G1X10F80.\r\nG1X20\r\nG1X30F200.\r\n");
}

TEST_F(ScriptHostTest, globalsAreClearedAtEveryLoadAndKeptFromLineToLine) {
    // The send event leaves 5 in Global1, and loading the filter afterwards clears it. The first
    // line on the wire therefore shows 0, not 5.
    script("event.lua", "Global1 = 5\n");
    script("count.lua",
           "local first = IsFirstLine() and 'F' or '-'\n"
           "local last = IsLastLine() and 'L' or '-'\n"
           "SetIOLine(GetIOLine() .. ' ' .. Global1 .. first .. last)\n"
           "Global1 = Global1 + 1\n");
    Terminal& s = start_format("WaitForSignal=0\nSendEvent=event.lua\nOutputFilter=" +
                                dir.file("count.lua").string() + "\n");
    // Each line carries the counter as it stood before its own increment, so ten lines show 0 to
    // 9. F may appear on L1 alone and L on L10 alone; a dash stands in the other places.
    load({"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10"});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire,
              "L1 0F-\r\nL2 1--\r\nL3 2--\r\nL4 3--\r\nL5 4--\r\nL6 5--\r\nL7 6--\r\n"
              "L8 7--\r\nL9 8--\r\nL10 9-L\r\n");
}

TEST_F(ScriptHostTest, aFilterThatEmptiesALineDropsItOnlyWithStripBlankLines) {
    script("drop.lua", "if GetIOLine() == 'DROP' then SetIOLine('') end\n");
    for (const bool strip : {true, false}) {
        SCOPED_TRACE(strip);
        // Every pass starts the format again, so the wire compared below holds the output of that
        // pass alone.
        Terminal& s =
            start_format(std::string("WaitForSignal=0\nStripBlankLines=") + (strip ? "1" : "0") +
                         "\nOutputFilter=" + dir.file("drop.lua").string() + "\n");
        load({"A", "DROP", "B"});
        s.transfers().send();
        settle();
        // With stripping on, the emptied line vanishes together with its line end; with it off, a
        // bare CR LF still goes out between A and B.
        EXPECT_EQ(port.wire, strip ? "A\r\nB\r\n" : "A\r\n\r\nB\r\n");
    }
}

TEST_F(ScriptHostTest, aMissingEventScriptSaysSoAndTheReceiveGoesOnWithoutIt) {
    Terminal& s = start_format("WaitForSignal=0\nReceiveEvent=gone-too.lua\n");
    s.transfers().receive();
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes[0].message, "Script Error");
    EXPECT_EQ(surface.boxes[0].kind, 0);
    // rfind with position 0 tests for a prefix, so the reason after the dash stays free. The
    // relative name from the format is reported with the data folder in front. An event script
    // says "Cannot load" where the filter tests expect "Cannot Load".
    EXPECT_EQ(surface.boxes[0].detail.rfind("Cannot load " + dir.folder() + "gone-too.lua -", 0),
              0u)
        << surface.boxes[0].detail;
    EXPECT_EQ(surface.last_status(), "Waiting For Data");
}

// The filter is part of what the machine must get (comments stripped for an old control,
// feeds rescaled): a send or receive whose filter cannot be loaded does not start.
TEST_F(ScriptHostTest, aFilterThatCannotBeLoadedStartsNoTransfer) {
    // The source is valid Lua, so its compiled form can only be refused for being compiled, not
    // for what it does.
    script("source.lua", "SetIOLine(GetIOLine())\n");
    const std::string compile =
        "luac5.4 -o " + dir.file("compiled.luac").string() + " " + dir.file("source.lua").string();
    // This test needs luac5.4 on the machine that runs it; without it the test stops here rather
    // than taking an absent file for a refused one.
    ASSERT_EQ(std::system(compile.c_str()), 0);
    script("broken.lua", "this is not lua (\n");
    for (const char* file : {"gone.lua", "broken.lua", "compiled.luac"}) {
        SCOPED_TRACE(file);
        const std::string path = dir.file(file).string();
        // The journal must start out absent in every pass: the send half checks that no file
        // appears, and the receive half counts exactly one entry.
        std::filesystem::remove(dir.file("journal.jsonl"));
        // Both filters name the same bad file, so one start of the format serves the send half and
        // the receive half.
        Terminal& s = start_format("WaitForSignal=0\nOutputFilter=" + path + "\nInputFilter=" +
                                   path + "\n");
        load({"G1", "M30"});
        surface.boxes.clear();
        s.transfers().send();
        settle();
        ASSERT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.boxes[0].message, "Script Error");
        EXPECT_EQ(surface.boxes[0].detail.rfind("Cannot Load " + path + " -", 0), 0u)
            << surface.boxes[0].detail;
        EXPECT_EQ(port.wire, "");
        EXPECT_EQ(surface.last_status(), "Output Filter Not Loaded: Nothing Sent");
        // A refused send must leave the operator able to work: buttons on, editor writable, and no
        // journal entry for a transfer that never began.
        EXPECT_TRUE(surface.buttons_enabled);
        EXPECT_FALSE(editor.is_read_only());
        EXPECT_FALSE(std::filesystem::exists(dir.file("journal.jsonl")));

        surface.boxes.clear();
        // The machine punches while the Script Error box is open.
        surface.while_box_open = [&] {
            // These bytes are pumped while receive() is still inside the box, before it has
            // returned. They must not start filling the editor behind the refusal.
            port.receive("%\r\nO5\r\nG1X1\r\n");
            loop.process_messages();
        };
        s.transfers().receive();
        surface.while_box_open = nullptr;
        EXPECT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.last_status(), "Input Filter Not Loaded: Nothing Received");
        // One more byte after the refusal, followed by a pump and some loop time, gives a receive
        // that was wrongly left open the chance to show itself in the editor.
        port.receive("%");
        loop.process_messages();
        loop.advance(10);
        EXPECT_EQ(editor.line_count(), 0);
        EXPECT_TRUE(surface.buttons_enabled);
        const auto journal = TransferJournal(s.user_data_folder()).read_all();
        // Unlike the refused send, a refused receive does leave a journal entry, with the status
        // text as its result.
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].direction, "receive");
        EXPECT_EQ(journal[0].result, "Input Filter Not Loaded: Nothing Received");
    }
}

TEST_F(ScriptHostTest, sourceScriptsLoadAndCompiledOnesAreRefused) {
    script("source.lua", "SetIOLine('from source')\n");
    const std::string command =
        "luac5.4 -o " + dir.file("compiled.luac").string() + " " + dir.file("source.lua").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    start_format("");
    terminal->live().send_event = dir.file("source.lua").string();
    // Cleared first, so that "from source" can only come from the run below.
    terminal->scripts().io_line.clear();
    terminal->scripts().load_script_slot(ScriptHost::kSendEvent);
    ASSERT_TRUE(terminal->scripts().slot_compiled(ScriptHost::kSendEvent));
    terminal->scripts().run_script();
    EXPECT_EQ(terminal->scripts().io_line, "from source");
    EXPECT_TRUE(surface.boxes.empty());
    // Lua checks no bytecode: a compiled file is refused, with a box that says what to do.
    terminal->live().send_event = dir.file("compiled.luac").string();
    terminal->scripts().load_script_slot(ScriptHost::kSendEvent);
    // The slot held a working script a moment ago. A refused load must not leave that earlier
    // script in place.
    EXPECT_FALSE(terminal->scripts().slot_compiled(ScriptHost::kSendEvent));
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes[0].message, "Script Error");
    EXPECT_EQ(surface.boxes[0].detail, "Cannot Load " + dir.file("compiled.luac").string() +
                                           " -compiled scripts are not accepted, use the source "
                                           "text");
    // A file that is neither says so.
    script("broken.lua", "this is not lua (\n");
    terminal->live().output_filter = dir.file("broken.lua").string();
    terminal->scripts().load_script_slot(ScriptHost::kOutputFilter);
    EXPECT_FALSE(terminal->scripts().slot_compiled(ScriptHost::kOutputFilter));
    ASSERT_FALSE(surface.boxes.empty());
    // The rest of the text depends on the syntax error, so only the file name is looked for.
    EXPECT_NE(surface.boxes.back().detail.find("broken.lua"), std::string::npos);
}

TEST_F(ScriptHostTest, anErrorInAFilterEndsTheSendWhereItStood) {
    script("bad.lua", "if GetIOLine() == 'L2' then error('boom') end\n");
    Terminal& s =
        start_format("WaitForSignal=0\nOutputFilter=" + dir.file("bad.lua").string() + "\n");
    load({"L1", "L2", "L3"});
    try {
        // The filter may run inside send() or later from the event loop, so both calls stand in
        // the try block.
        s.transfers().send();
        settle();
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);
    }
    // L1 had already gone out when the filter raised on L2; neither L2 nor L3 may follow it.
    EXPECT_EQ(port.wire, "L1\r\n");
    EXPECT_FALSE(surface.buttons_enabled);  // Reset clears it
    // The error alone does not release the editor or the buttons. They stay locked until the
    // operator's reset.
    EXPECT_TRUE(s.files().editor_locked());
    s.transfers().reset();
    EXPECT_TRUE(surface.buttons_enabled);
    // Nothing more goes out and the filter does not run again.
    EXPECT_NO_THROW(settle());
    EXPECT_EQ(port.wire, "L1\r\n");
    EXPECT_EQ(surface.last_status(), "COM1 Ready");
}

TEST_F(ScriptHostTest, punchFromTheSendEventScriptSendsOnce) {
    // Punch asks for a send from within the event script of a send already under way. The program
    // must still reach the wire once, not twice.
    script("event.lua", "Punch()\n");
    Terminal& s = start_format("WaitForSignal=0\nSendEvent=event.lua\n");
    load({"O1", "M30"});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "O1\r\nM30\r\n");
}

TEST_F(ScriptHostTest, sendFileBypassesTheOutputFilter) {
    write_file(dir.file("header.nc"), "%\r\nO9\r\n");
    script("event.lua", "SendFile('" + dir.file("header.nc").string() + "')\n");
    script("lower.lua", "SetIOLine('F ' .. GetIOLine())\n");
    Terminal& s = start_format("WaitForSignal=0\nSendEvent=event.lua\nOutputFilter=" +
                                dir.file("lower.lua").string() + "\n");
    load({"G1"});
    port.receive("\x11");  // the control says it is ready before the script sends to it
    s.transfers().send();
    settle();
    // The header's two lines go out as they stand in the file; only the editor's G1 gets the
    // filter's "F " in front.
    EXPECT_EQ(port.wire, "%\r\nO9\r\nF G1\r\n");
}

TEST_F(ScriptHostTest, sendFileOfAMissingFileStopsTheSend) {
    // Two different failures: an empty name returns false without a message, while a path that
    // cannot be opened returns false and tells the operator. That is why exactly one message is
    // expected below. Either way the script itself runs on to its end.
    script("event.lua", "SetIOLine(tostring(SendFile('')) .. tostring(SendFile('/nowhere.nc')))\n");
    Terminal& s = start_format("WaitForSignal=0\nSendEvent=event.lua\n");
    load({"G1"});
    s.transfers().send();
    settle();
    EXPECT_EQ(s.scripts().io_line, "falsefalse");
    EXPECT_EQ(surface.messages, std::vector<std::string>{"Cant Open file:\r\n/nowhere.nc"});
    // The program does not go out without the file that was to precede it, even though the script
    // ended normally.
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(surface.last_status(), "Send Cancelled");
}

TEST_F(ScriptHostTest, stopHaltsOnAbortAndLetsTheRunFinishOnIgnore) {
    script("stop.lua", "Stop('Tool 5 missing')\nSetIOLine('after stop')\n");
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort);
        surface.abort_answer = abort;
        Terminal& s =
            start_format("WaitForSignal=0\nOutputFilter=" + dir.file("stop.lua").string() + "\n");
        load({"L1", "L2"});
        s.transfers().send();
        settle();
        EXPECT_EQ(surface.messages.back(), "Tool 5 missing");
        // Abort halts the script before its SetIOLine, so the line is still the L1 it was given.
        // Ignore lets the script finish, yet the send is cancelled in both cases.
        EXPECT_EQ(s.scripts().io_line, abort ? "L1" : "after stop");
        EXPECT_EQ(port.wire, "");  // no character of that line, and no further line
        EXPECT_EQ(surface.last_status(), "Send Cancelled");
    }
}

TEST_F(ScriptHostTest, inputFilterRunsOnEveryReceivedLine) {
    script("in.lua", "SetIOLine(StripSpaces_S(GetIOLine()))\n");
    Terminal& s = start_format("InputFilter=" + dir.file("in.lua").string() + "\n");
    s.transfers().receive();
    // M30 has no line feed behind it: the closing \x14 has to complete it as the second line.
    port.receive("G1 X10 (A B)\nM30\x14");
    loop.process_messages();
    settle();
    ASSERT_EQ(editor.line_count(), 2);
    // StripSpaces_S takes out the spaces between words but keeps those inside a parenthesised
    // comment.
    EXPECT_EQ(editor.line(1), "G1X10(A B)");
    EXPECT_EQ(editor.line(2), "M30");
}

TEST_F(ScriptHostTest, theLibraryIsReachedByBareNameAndByItsOwnName) {
    start_format("");
    const auto& entries = HostLibrary::entries();
    // The counts pin the size of the library, so adding or removing a routine or property means
    // changing them here too.
    EXPECT_EQ(entries.size(), 90u);
    EXPECT_EQ(HostLibrary::property_names().size(), 12u);
    const auto find = [&](std::string_view name) {
        for (const auto& e : entries) {
            if (name == e.name) return std::string(e.parameters);
        }
        // A name that is not found must differ from a routine without parameters, such as Punch,
        // whose text is empty.
        return std::string("(absent)");
    };
    EXPECT_EQ(find("ChangeV_S"),
              "Address: string; OldValue: Double; NewValue: Double; NumFormat: Integer; S: string");
    EXPECT_EQ(find("SelectLines"), "StartLine: Integer; EndLine: Integer");
    EXPECT_EQ(find("AddFile"), "Filename: String");
    EXPECT_EQ(find("GetSelectedFilename"), "Index: integer");
    EXPECT_EQ(find("Punch"), "");

    // FormatNumber(2) gives "2.0", so Global3 becomes "x2.0". Each global is written by one way
    // and read by the other, which shows that both reach the same value. Setting DefaultSaveDir
    // also changes what DefaultReadDir and the settings return.
    run("Global3 = 'x' .. ScriptDesignOps.FormatNumber(2)\n"
        "ScriptDesignOps.Global4 = Global3\n"
        "ScriptDesignOps.DefaultSaveDir = '/srv/nc/'\n"
        "SetIOLine(Global4 .. ' ' .. DefaultReadDir .. ' ' .. ScriptDesignOps.Global3)");
    EXPECT_EQ(terminal->scripts().io_line, "x2.0 /srv/nc/ x2.0");
    EXPECT_EQ(terminal->settings().default_read_directory(), "/srv/nc/");
}

TEST_F(ScriptHostTest, scriptsCannotReachFilesOrProgramsDirectly) {
    start_format("");
    // The os table itself remains, with clock but without execute; the other names are gone
    // altogether.
    run("SetIOLine(type(io) .. ' ' .. type(dofile) .. ' ' .. type(require) .. ' ' .. "
        "type(os.execute) .. ' ' .. type(os.clock) .. ' ' .. type(debug))");
    EXPECT_EQ(terminal->scripts().io_line, "nil nil nil nil function nil");
    // The test asks only that the run ends in a ScriptError, whichever of the dump, the load or
    // the call raises it.
    EXPECT_THROW(run("load(string.dump(function() end))()"), ScriptError);
}

TEST_F(ScriptHostTest, editorFunctionsCountLinesFromOne) {
    start_format("");
    load({"L1", "L2", "L3", "L4"});
    run("SetLine(2, 'two')\n"
        "InsertLine('new')\n"  // before the caret line, line 1
        "AddLine('end')\n"
        "GotoLine(1000)\n"
        "SetIOLine(GetLine(1) .. ',' .. LineCount() .. ',' .. CurrentLineNum() .. ',' .. "
        "CurrentLine())\n"
        "SelectLines(2, 3)\n");
    EXPECT_EQ(terminal->scripts().io_line, "new,6,6,end");
    EXPECT_EQ(editor.selected_text(), "L1\r\ntwo");
    // With six lines, 0 and 7 are the first numbers outside the range. GetLine raises there,
    // whereas GotoLine moves to the nearest line.
    EXPECT_THROW(run("GetLine(0)"), ScriptError);
    EXPECT_THROW(run("GetLine(7)"), ScriptError);
    // Going to a line also drops the selection made before: start and end both come back as 1.
    run("GotoLine(0) SetIOLine(CurrentLineNum() .. ' ' .. SelectStart() .. ' ' .. SelectEnd())");
    EXPECT_EQ(terminal->scripts().io_line, "1 1 1");
}

TEST_F(ScriptHostTest, dncSettingSwitchesOnlyItsTwoOptions) {
    start_format("StripBlankLines=0\n");
    // Neither a value of 2 for option 1 nor the unknown option 3 switches anything on, and neither
    // raises an error.
    run("DNCSetting(1, 2) DNCSetting(3, 1)");
    EXPECT_FALSE(terminal->settings().strip_blank_lines());
    run("DNCSetting(1, 1) DNCSetting(2, 1)");
    EXPECT_TRUE(terminal->settings().strip_blank_lines());
    EXPECT_TRUE(terminal->transfer().select_start_override);
}

TEST_F(ScriptHostTest, theScriptFileWritesTextLinesAndRefusesWithoutAFile) {
    start_format("");
    EXPECT_THROW(run("WriteToFile('x')"), ScriptError);
    // Closing without an open file is harmless, even twice over, while writing without one ends
    // the run.
    run("CloseFile() CloseFile()");
    const std::string path = dir.file("log.txt").string();
    run("CreateFile('" + path +
        "') WriteToFile('O1 (FR\xC3\x84SEN)') WriteToFile('M30') CloseFile()");
    // Each WriteToFile ends its line with CR LF, and the two UTF-8 bytes of the umlaut in the
    // script become the single byte C4 in the file.
    EXPECT_EQ(read_file(dir.file("log.txt")), "O1 (FR\xC4SEN)\r\nM30\r\n");
    run("OpenFile('" + path + "')");
    // A file opened with OpenFile rather than CreateFile takes no writes.
    EXPECT_THROW(run("WriteToFile('x')"), ScriptError);
}

TEST_F(ScriptHostTest, fixedAnswersAndTheMissingSpreadsheet) {
    start_format("");
    // The empty fields are ExcelGet and the machine name, and ClearEditor gives nil.
    // GetMachineName and ListFileCount are joined without tostring, so they must never be nil.
    run("SetIOLine(tostring(ExcelGet(0, 1)) .. '|' .. ListFileCount() .. '|' .. "
        "tostring(IsLastListFile()) .. '|' .. GetMachineName() .. '|' .. "
        "tostring(GetSelectedFileCount()) .. '|' .. tostring(ClearEditor()))");
    EXPECT_EQ(terminal->scripts().io_line, "|0|true||0|nil");
    EXPECT_EQ(surface.last_status(), "Cannot Find Excel");
    EXPECT_THROW(run("ExcelAdd('row', 1, 'x')"), ScriptError);  // the arguments still convert
}

TEST_F(ScriptHostTest, punchMultiSendsTheLastFileOfTheList) {
    write_file(dir.file("a.nc"), "A\r\n");
    write_file(dir.file("b.nc"), "B\r\n");
    Terminal& s = start_format("WaitForSignal=0\n");
    run("AddMultiFile('" + dir.file("a.nc").string() + "') AddMultiFile('" +
        dir.file("b.nc").string() + "') PunchMulti()");
    EXPECT_EQ(editor.line(1), "B");
    EXPECT_EQ(s.files().current_file(), dir.file("b.nc").string());
    // The format started with WaitForSignal=0, so it is PunchMulti that turned waiting on.
    EXPECT_TRUE(s.settings().wait_for_signal());  // the send waits for the machine
    EXPECT_EQ(surface.last_status(), "Waiting For Remote Start");
}

TEST_F(ScriptHostTest, argumentsThatCannotConvertEndTheRun) {
    start_format("");
    try {
        // A table has no text form for a string parameter, so the call raises before the routine
        // can give an answer.
        run("GetValue_S('X', {})");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("Could not convert"), std::string::npos) << e.what();
    }
    EXPECT_THROW(run("Offset_S('X', 'abc', 'G1X1')"), ScriptError);
    EXPECT_THROW(run("GetLine()"), ScriptError);     // too few arguments
    // The offset is added to the value behind the address: 1 + 1.5 = 2.5.
    run("SetIOLine(Offset_S('X', '1.5', 'G1X1'))");  // a numeric text converts
    EXPECT_EQ(terminal->scripts().io_line, "G1X2.5");
}

TEST(BasicFunctions, behaveAsScriptWritersKnowThem) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // CInt and Round take a half to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while Int
    // goes down, from -2.5 to -3. Positions count from 1: a search of X1X2 from 2 finds the X at
    // 3, and one from 4 finds none and gives 0. Len counts characters, not UTF-8 bytes, and code
    // 128 is the euro sign, as in Windows-1252.
    const Case cases[] = {
        {"Left('G01X10', 3)", "G01"},
        {"Right('G01X10', 2)", "10"},
        {"Mid('G01X10', 4)", "X10"},
        {"Mid('G01X10', 2, 2)", "01"},
        {"Len('G1 X10')", "6"},
        {"Len('\xC3\x84' .. 'B')", "2"},
        {"InStr('G1X10Y5', 'X')", "3"},
        {"InStr(4, 'X1X2', 'X')", "0"},
        {"InStr(2, 'X1X2', 'X')", "3"},
        {"InStr('G1', 'Z')", "0"},
        {"UCase('g1x')", "G1X"},
        {"LCase('G1X')", "g1x"},
        {"Trim('  G1  ')", "G1"},
        {"LTrim('  G1 ')", "G1 "},
        {"RTrim(' G1  ')", " G1"},
        {"Replace('G1 X1 X2', 'X', 'U')", "G1 U1 U2"},
        {"CStr(2.5)", "2.5"},
        {"CStr(10.0)", "10"},
        {"CInt(2.5)", "2"},
        {"CInt(3.5)", "4"},
        {"CInt('7')", "7"},
        {"CDbl('1.25') * 2", "2.5"},
        {"Val(' 12.5mm')", "12.5"},
        {"Val('abc')", "0"},
        {"Chr(37)", "%"},
        {"Asc('%')", "37"},
        {"Chr(128)", "\xE2\x82\xAC"},
        {"Asc('\xE2\x82\xAC')", "128"},
        {"Abs(-2)", "2"},
        {"Int(-2.5)", "-3"},
        {"Round(2.5)", "2"},
        {"Round(1.2345, 2)", "1.23"},
        {"Sqr(16)", "4"},
    };
    testing::RecordingSurface surface;
    TextBuffer editor;
    testing::FakeSerialPort port;
    testing::FakeEventLoop loop;
    testing::TempDir dir;
    ProductEnvironment env;
    env.data_dir_override = dir.path().string();
    // The Terminal is handed the objects above, so it is declared last and destroyed first. One
    // Terminal serves all the cases.
    Terminal terminal(env, surface, editor, port, loop);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // CStr turns every result into text, so numbers and strings can share one column of
        // expected values.
        write_file(dir.file("b.lua"), std::string("SetIOLine(CStr(") + c.expression + "))\n");
        terminal.live().send_event = dir.file("b.lua").string();
        terminal.scripts().load_script_slot(ScriptHost::kSendEvent);
        terminal.scripts().run_script();
        EXPECT_EQ(terminal.scripts().io_line, c.expected);
    }
}

}  // namespace
}  // namespace perfora
