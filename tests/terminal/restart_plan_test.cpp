// The tool-change list and the set-up block before a restart line, on fragments of real mill
// and lathe programs as CAM posts and hand-written shop programs lay them out.
#include "terminal/restart_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/tool_changes.h"

namespace perfora {
namespace {

using Lines = std::vector<std::string>;

// Wraps a list of lines as the numbered source that the scanner and planner read, counting from 1.
// The reader holds a reference to the list, so the list must outlive the returned object: pass a
// named constant, a local or a table member, not a temporary.
ProgramLines program_of(const Lines& lines) {
    return {static_cast<int>(lines.size()),
            [&lines](int n) { return lines.at(static_cast<std::size_t>(n - 1)); }};
}

// A Fanuc machining-centre program as a CAM post writes it.
const Lines kMill = {
    "%",                                      // 1
    "O1001 (BRACKET)",                        // 2
    "(T1 D10 END MILL)",                      // 3
    "G21",                                    // 4
    "G0 G17 G40 G49 G80 G90",                 // 5
    "T1 M6",                                  // 6
    "T2",                                     // 7  the next tool called up ahead
    "G0 G90 G54 X0 Y0 S3000 M3",              // 8
    "G43 H1 Z50. M8",                         // 9
    "G1 Z-5. F300",                           // 10
    "X50.",                                   // 11
    "G0 Z50.",                                // 12
    "M5",                                     // 13
    "M9",                                     // 14
    "G91 G28 Z0",                             // 15
    "G90",                                    // 16
    "M06",                                    // 17  loads T2
    "(12MM 3FL END MILL)",                    // 18
    "G0 G90 G55 X10 Y10 S1200 M3",            // 19
    "G43 H2 Z50. M8",                         // 20
    "G1 Z-2 F250",                            // 21
    "M5",                                     // 22
    "T5 M06 (12MM 3FL END MILL)",             // 23
    "M30",                                    // 24
    "%",                                      // 25
};

// A Fanuc lathe program (G code system A) with N numbers and a turret that indexes on T.
const Lines kLathe = {
    "%",                            // 1
    "O2002",                        // 2
    "N10 G21 G18 G40 G99",          // 3
    "N20 G50 S2500",                // 4
    "N30 T0101 (OD ROUGH)",         // 5
    "N40 G96 S180 M3",              // 6
    "N50 G0 X52. Z2. M8",           // 7
    "N60 G1 Z-30. F.25",            // 8
    "N70 X60.",                     // 9
    "N80 G0 X150. Z100. T0100",     // 10  offset cancelled, no change
    "N90 T0303",                    // 11
    "(OD FINISH)",                  // 12
    "N100 G96 S220 M4",             // 13
    "N110 G0 X40 Z2",               // 14
    "N120 M30",                     // 15
};

// A hand-written program: semicolon comments, words run together, no decimal points, an
// extra work offset, a canned cycle.
const Lines kHandWritten = {
    "O0003;",                                 // 1
    "G20G17G91 ; INCH",                       // 2
    "G90G54.1P7",                             // 3
    "T12M6;FACE MILL",                        // 4
    "S800M3",                                 // 5
    "G43H12Z1000",                            // 6
    "G95 F2",                                 // 7
    "G81 X1000 Y1000 Z-250 R100 F20",         // 8
    "X2000",                                  // 9
    "G80",                                    // 10
    "G0 Z1000 (CLEAR) (TWO COMMENTS) M9",     // 11
    "G41 D13 G1 X10 F100",                    // 12
    "X20",                                    // 13
    "G40 G0 X0",                              // 14
    "G2 X10 Y10 R5",                          // 15
    "X20 Y0 R5",                              // 16
    "G1 X0",                                  // 17
    "M98 P1000",                              // 18
    "G0 X5",                                  // 19
};

// One program with the changes expected from it. The program is held by value because some rows
// write their few lines in place, while others copy one of the long programs above.
struct ChangeCase {
    const char* name;
    Lines program;
    // The rule that the scan has to find by itself from the program's words; it is not handed to
    // the scan.
    ToolChangeRule rule;
    // In program order. Each entry holds the line number, the tool in upper case, and the label
    // shown for it.
    std::vector<ToolChange> changes;
};

TEST(ToolChanges, listsEveryChangeWithItsToolAndTheCommentThatFollows) {
    const ChangeCase cases[] = {
        {"mill: M6 with and without T, comment on the next line",
         kMill,
         ToolChangeRule::kOnM6,
         {{6, "T1", "T1 M6"},
          {17, "T2", "M06 (12MM 3FL END MILL)"},
          {23, "T5", "T5 M06 (12MM 3FL END MILL)"}}},
        {"lathe: T alone, an offset cancel is no change",
         kLathe,
         ToolChangeRule::kOnT,
         {{5, "T0101", "N30 T0101 (OD ROUGH)"}, {11, "T0303", "N90 T0303 (OD FINISH)"}}},
        {"semicolon comments and words run together",
         kHandWritten,
         ToolChangeRule::kOnM6,
         {{4, "T12", "T12M6;FACE MILL"}}},
        {"an M6 inside a comment makes no mill of a lathe program",
         {"(NO M6 HERE)", "T0202", "  T0404  ", "T0"},
         ToolChangeRule::kOnT,
         {{2, "T0202", "T0202"}, {3, "T0404", "T0404"}}},
        {"lower-case words, M6 before T",
         {"m6 t3", "t4", "M6"},
         ToolChangeRule::kOnM6,
         {{1, "T3", "m6 t3"}, {3, "T4", "M6"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a rule, so this form works out from the program whether M6 or T alone
        // makes a change.
        const ToolChangeList list = find_tool_changes(program_of(c.program));
        EXPECT_EQ(list.rule, c.rule);
        // Stops the test when the counts differ, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(list.changes.size(), c.changes.size());
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            EXPECT_EQ(list.changes[i].line, c.changes[i].line);
            EXPECT_EQ(list.changes[i].tool, c.changes[i].tool);
            EXPECT_EQ(list.changes[i].label, c.changes[i].label);
        }
    }
}

// A program of millions of lines is scanned off the window's thread: the scan says how far it
// has come, and stops where it is told to, under the detected rule and under a given one.
TEST(ToolChanges, aLongScanTellsHowFarItHasComeAndStopsWhenTold) {
    // The extra 100 lines lie after the last progress report, so the program does not end on a
    // report and the tail has to be scanned without one.
    constexpr int kCount = 3 * kScanProgressLines + 100;
    int last_read = 0;
    // Lines are made on demand, so a long program costs no memory. Keeping the highest number
    // asked for, not the latest, means that a second pass or a look back cannot lower the figure.
    const ProgramLines program{kCount, [&last_read](int n) {
                                   last_read = std::max(last_read, n);
                                   // One change near the start and one in the last stretch after
                                   // the final report. A scan that ended at its last report would
                                   // miss the second.
                                   if (n == 5 || n == kCount - 1)
                                       return "T" + std::to_string(n) + " M6";
                                   // Spelled as a std::string because both returns of the lambda
                                   // must have the same type for its return type to be deduced.
                                   return std::string("G1 X1 Y2");
                               }};
    using Scan = std::function<std::optional<ToolChangeList>(const ScanProgress&)>;
    // Both forms of the scan behind one signature, so that the same checks run on each. The
    // lambdas hold program by reference and are called only while it is alive.
    const std::pair<const char*, Scan> scans[] = {
        {"detected", [&](const ScanProgress& p) { return find_tool_changes(program, p); }},
        {"given",
         [&](const ScanProgress& p) {
             return find_tool_changes(program, ToolChangeRule::kOnM6, p);
         }},
    };
    for (const auto& [name, scan] : scans) {
        SCOPED_TRACE(name);
        std::vector<int> heard;
        // Returning true lets the scan go on, so this run has to reach the end.
        const auto whole = scan([&heard](int read) {
            heard.push_back(read);
            return true;
        });
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(heard, (std::vector<int>{kScanProgressLines, 2 * kScanProgressLines,
                                           3 * kScanProgressLines}));
        EXPECT_EQ(whole->rule, ToolChangeRule::kOnM6);
        ASSERT_EQ(whole->changes.size(), 2u);
        EXPECT_EQ(whole->changes[0].line, 5);
        EXPECT_EQ(whole->changes[1].line, kCount - 1);
        EXPECT_EQ(last_read, kCount);

        heard.clear();
        // The first run left this at kCount, and a maximum never falls by itself, so without the
        // reset the check on where the second run stopped would mean nothing.
        last_read = 0;
        // The first report makes the size 1 and returns true; the second makes it 2 and returns
        // false, which must end the scan there.
        const auto stopped = scan([&heard](int read) {
            heard.push_back(read);
            return heard.size() < 2;
        });
        EXPECT_FALSE(stopped.has_value());
        EXPECT_EQ(heard, (std::vector<int>{kScanProgressLines, 2 * kScanProgressLines}));
        // The report for a line comes before that line is fetched. A scan stopped at the second
        // report has therefore read one line less than the number reported.
        EXPECT_EQ(last_read, 2 * kScanProgressLines - 1);
    }
}

// A program, a restart line and the state in force just before it. The program is a reference,
// which is sound here because every row names one of the constants at the top.
struct StateCase {
    const char* name;
    const Lines& program;
    // The restart line itself. Its own words are not part of the expected state.
    int line;
    ModalState expected;
};

TEST(ModalState, isRebuiltFromTheLinesBeforeTheRestartLine) {
    // Builds an expected state from a default one by setting only the fields that matter. Fields
    // left alone are compared too, so a row also claims that nothing else was set: the mill rows
    // name no feed mode because kMill programs none.
    auto state = [](auto fill) {
        ModalState s;
        fill(s);
        return s;
    };
    const StateCase cases[] = {
        {"mill at its second change", kMill, 17, state([](ModalState& s) {
             s.units = "G21";
             s.plane = "G17";
             s.distance = "G90";
             s.work_offset = "G54";
             s.motion = "G0";
             s.feed = "F300";
             s.length_offset = "G43 H1";
             s.cutter_comp = "G40";
             s.cycle = "G80";
             s.spindle = "M5";
             // M5 stops the spindle but the programmed speed stays, so spindle and speed are
             // separate fields.
             s.speed = "S3000";
             s.coolant_off = true;
             s.tool = "T2";
             s.tool_changed = false;
             s.loaded_tool = "T1";
         })},
        {"mill after a change without T", kMill, 19, state([](ModalState& s) {
             s.units = "G21";
             s.plane = "G17";
             s.distance = "G90";
             s.work_offset = "G54";
             s.motion = "G0";
             s.feed = "F300";
             s.length_offset = "G43 H1";
             s.cutter_comp = "G40";
             s.cycle = "G80";
             s.spindle = "M5";
             s.speed = "S3000";
             s.coolant_off = true;
             s.tool = "T2";
             s.tool_changed = true;
             s.loaded_tool = "T2";
         })},
        {"lathe in its second tool", kLathe, 14, state([](ModalState& s) {
             s.units = "G21";
             s.plane = "G18";
             s.motion = "G0";
             s.feed_mode = "G99";
             s.feed = "F.25";
             s.cutter_comp = "G40";
             s.spindle = "M4";
             s.speed = "S220";
             s.surface_speed = "G96";
             s.speed_clamp = "G50 S2500";
             s.flood = true;
             s.tool = "T0303";
             s.loaded_tool = "T0303";
         })},
        {"hand-written, inside its canned cycle", kHandWritten, 9, state([](ModalState& s) {
             s.units = "G20";
             s.plane = "G17";
             s.distance = "G90";
             s.work_offset = "G54.1 P7";
             s.feed_mode = "G95";
             s.feed = "F20";
             s.length_offset = "G43 H12";
             s.cycle = "G81";
             s.spindle = "M3";
             s.speed = "S800";
             s.tool = "T12";
             s.tool_changed = true;
             s.loaded_tool = "T12";
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the last line to read, hence line - 1. The machine type must be
        // given because some codes change meaning with it: G90 is a distance mode on a mill and a
        // turning cycle on a lathe of system A.
        const ModalState s =
            modal_state_before(program_of(c.program), c.line - 1, suggest_machine_type(program_of(c.program)));
        const ModalState& e = c.expected;
        EXPECT_EQ(s.units, e.units);
        EXPECT_EQ(s.plane, e.plane);
        EXPECT_EQ(s.distance, e.distance);
        EXPECT_EQ(s.work_offset, e.work_offset);
        EXPECT_EQ(s.motion, e.motion);
        EXPECT_EQ(s.feed_mode, e.feed_mode);
        EXPECT_EQ(s.feed, e.feed);
        EXPECT_EQ(s.length_offset, e.length_offset);
        EXPECT_EQ(s.cutter_comp, e.cutter_comp);
        EXPECT_EQ(s.cycle, e.cycle);
        EXPECT_EQ(s.spindle, e.spindle);
        EXPECT_EQ(s.speed, e.speed);
        EXPECT_EQ(s.surface_speed, e.surface_speed);
        EXPECT_EQ(s.speed_clamp, e.speed_clamp);
        // Compared through the combined value, so mist, flood and the explicit off are judged as
        // the one result they give.
        EXPECT_EQ(s.coolant(), e.coolant());
        EXPECT_EQ(s.tool, e.tool);
        EXPECT_EQ(s.tool_changed, e.tool_changed);
        EXPECT_EQ(s.loaded_tool, e.loaded_tool);
        // No row sets a caution, so these programs must be read up to their lines without one.
        EXPECT_EQ(s.cautions, e.cautions);
    }
}

// A restart line and the whole block expected before it. The block is compared line by line and in
// order, so moving one line of the set-up fails the row.
struct BlockCase {
    const char* name;
    const Lines& program;
    int line;
    Lines block;
};

// The retract is sent as given. Its first line switches to G91, so a second one puts G90 back
// before the absolute moves that follow.
const RestartSettings kMillSettings{MachineType::kMill, {"G91 G28 Z0", "G90"}};
// U and W are incremental by themselves in system A, so this retract needs no G91 and leaves no
// mode to restore.
const RestartSettings kLatheSettings{MachineType::kLatheA, {"G28 U0 W0"}};

// The set-up is made from the state alone: the program's own lines before the restart line
// go out only as far as they are its tape start, number and comments.
TEST(RestartPlan, sendsTheProgramsMarksThenTheRebuiltStateBeforeTheRestartLine) {
    const Lines mill_marks = {"%", "O1001 (BRACKET)", "(T1 D10 END MILL)"};
    // Takes the marks by value, so appending a row's lines leaves the shared list unchanged for
    // the next row.
    auto with = [](Lines marks, const Lines& rest) {
        marks.insert(marks.end(), rest.begin(), rest.end());
        return marks;
    };
    const Lines lathe_marks = {"%", "O2002"};
    const BlockCase cases[] = {
        {"mill at a change without T: the called-up tool is called up again, the leaving "
         "tool's offset cancelled",
         kMill, 17,
         with(mill_marks, {"(SET-UP FOR LINE 17)", "G21", "G91 G28 Z0", "G90",
                           "G17 G90 G40 G80 G54 G49", "T2", "S3000 M5", "M9", "G0 F300"})},
        {"mill in the middle of a cut: the loaded tool goes in again, over the point, down "
         "with its offset",
         kMill, 21,
         with(mill_marks, {"(SET-UP FOR LINE 21)", "G21", "G91 G28 Z0", "G90",
                           "G17 G90 G40 G80 G55", "T2 M6", "S1200 M3", "M8", "G0 X10 Y10",
                           "G0 G43 H2 Z50.", "G0 F300"})},
        {"mill at its first change", kMill, 6,
         with(mill_marks, {"(SET-UP FOR LINE 6)", "G21", "G91 G28 Z0", "G90",
                           "G17 G90 G40 G80 G49", "G0"})},
        {"values kept as written, a subprogram call named", kHandWritten, 19,
         {"O0003;", "(SET-UP FOR LINE 19)", "(CHECK: SUBPROGRAM CALL BEFORE THIS LINE)", "G20",
          "G91 G28 Z0", "G90", "G17 G90 G40 G80 G54.1 P7", "T12 M6", "S800 M3", "M9",
          "G0 X0 Y0", "G0 G43 H12 Z1000", "G95 G1 F100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestartPlan plan = plan_restart(program_of(c.program), c.line, kMillSettings);
        EXPECT_EQ(plan.refusal, "");
        // The restart line is handed back unchanged and apart from the block, so it is not
        // rewritten along with the state.
        EXPECT_EQ(plan.restart_text, c.program[static_cast<std::size_t>(c.line - 1)]);
        EXPECT_EQ(plan.block(), c.block);
    }
    const BlockCase lathe_cases[] = {
        {"lathe at its first tool: the clamp's S is no spindle speed", kLathe, 5,
         with(lathe_marks, {"(SET-UP FOR LINE 5)", "G21", "G28 U0 W0", "G18 G40", "G50 S2500",
                            "G99"})},
        {"lathe at a turret change", kLathe, 11,
         with(lathe_marks, {"(SET-UP FOR LINE 11)", "G21", "G28 U0 W0", "G18 G40",
                            "G50 S2500", "G96 S180 M3", "M8", "G99 G0 F.25"})},
        {"lathe at a rapid to a point of its own: the turret in place, no approach", kLathe, 7,
         with(lathe_marks, {"(SET-UP FOR LINE 7)", "G21", "G28 U0 W0", "G18 G40", "T0101",
                            "G50 S2500", "G96 S180 M3", "G99"})},
    };
    for (const auto& c : lathe_cases) {
        SCOPED_TRACE(c.name);
        const RestartPlan plan = plan_restart(program_of(c.program), c.line, kLatheSettings);
        EXPECT_EQ(plan.refusal, "");
        EXPECT_EQ(plan.block(), c.block);
    }
}

// A format that says nothing: the program's evidence picks the rules, and the block says that
// it did and that no retract is set.
TEST(RestartPlan, aFormatWithoutTheRestartKeysIsNamedInTheBlock) {
    // Called without settings, as for a format in which neither the machine type nor a retract is
    // set.
    const RestartPlan mill = plan_restart(program_of(kMill), 17);
    EXPECT_EQ(mill.machine, MachineType::kMill);
    // Tells a guessed type from a set one; only the guess puts the first CHECK line into the
    // block.
    EXPECT_FALSE(mill.machine_from_setting);
    const Lines checks = {"(CHECK: MACHINE TYPE NOT SET IN THE FORMAT: READ AS MILL)",
                          "(CHECK: NO RETRACT SET FOR THIS MACHINE: THE TOOL MOVES FROM WHERE IT "
                          "STANDS)"};
    // Skips the first rebuilt line and compares the next two, so both warnings must stand ahead of
    // the first code sent.
    EXPECT_EQ(Lines(mill.rebuilt.begin() + 1, mill.rebuilt.begin() + 3), checks);
    EXPECT_EQ(plan_restart(program_of(kLathe), 11).machine, MachineType::kLatheA);
    // A mill program without M6 (one tool, or tools changed by T alone) is no lathe.
    const Lines one_tool = {"G21 G90 G54", "T1", "G0 X0 Y0 S1000 M3", "G43 H1 Z5.",
                            "G81 X10 Y10 Z-5 R1 F100", "X20", "G80"};
    // The wording shows which rules were used: a mill's drilling cycle may be restarted at its
    // first line, while a lathe's cycle sends the reader back to the rapid move before it.
    EXPECT_EQ(plan_restart(program_of(one_tool), 6).refusal,
              "Line 6 is inside a canned cycle (G81): restart at the cycle's first line or after it");
    // A set type wins over the program's evidence: a lathe's G90 is a cycle.
    const Lines box = {"T0101", "G0 X52. Z2.", "G90 X48. Z-30. F.25", "X46."};
    EXPECT_EQ(plan_restart(program_of(box), 4, kLatheSettings).refusal,
              "Line 4 is inside a canned cycle (G90): restart at the rapid move before the cycle or "
              "after it");
    // The same four lines read as a mill program: G90 only sets absolute distance, so X46. is a
    // plain move and may be started from.
    EXPECT_EQ(plan_restart(program_of(box), 4, kMillSettings).refusal, "");
    // A retract that leaves its G91 where the program set no distance mode says so.
    const Lines no_distance = {"T1 M6", "G0 X0 Y0", "G43 H1 Z5.", "G1 Z-1 F100"};
    // This retract has no closing G90, and the program gives no distance mode that the block could
    // restore, so the mode left by G91 has to be reported.
    const Lines block =
        plan_restart(program_of(no_distance), 4, {MachineType::kMill, {"G91 G28 Z0"}}).block();
    EXPECT_NE(std::find(block.begin(), block.end(),
                        "(CHECK: THE RETRACT LEAVES G91 IN FORCE: THE PROGRAM SETS NO G90 OR G91 "
                        "BEFORE THIS LINE)"),
              block.end());
}

// Faults an independent check found, each with the fragment that showed it.
TEST(RestartPlan, rebuildsEveryStateItModelsFromFragmentsOfRealPrograms) {
    // Checks single lines of a block rather than all of it, so each row names just what its
    // fragment is about.
    struct Case {
        const char* name;
        Lines program;  // the last line is the restart line
        // Matched as whole lines, not as parts of lines. This is why "S180 M3" can be unwanted
        // while "G96 D2000 S180 M3" is wanted.
        Lines wanted;   // lines the rebuilt block must hold
        Lines unwanted; // lines it must not
    };
    // In the row on the move mode, X10. Y0 is approached at rapid, Z5. is reached with the length
    // offset, and only then does the block feed down to Z0 with F100. The closing "G1 F100."
    // leaves feed mode on for the restart line Z-2. In the last row the incremental X10. makes the
    // position unknown, so H1 is sent without a move and a CHECK line says so.
    const Case cases[] = {
        {"a cut before the first tool change is not sent again",
         {"%", "O1000 (FACE)", "G21 G17 G90", "G54 G0 X-10. Y0 S2000 M3", "G43 H1 Z5. M8",
          "G1 Z-2. F100.", "X110.", "G0 Z50.", "T2 M6"},
         {"%", "O1000 (FACE)", "G21"},
         {"G1 Z-2. F100.", "X110.", "G43 H1 Z5. M8", "G43 H1"}},
        {"a tape mark with words after it is no mark", {"% G1 Z-5. F100", "T1 M6", "G0 X0"},
         {"T1 M6"}, {"% G1 Z-5. F100"}},
        {"the move mode is rebuilt last: a reset control would take Z-2. at rapid",
         {"G21 G90 G54", "T1 M6", "G0 X0 Y0 S1000 M3", "G43 H1 Z5.", "G1 Z0 F100.", "X10.",
          "Z-2. F100."},
         {"G0 X10. Y0", "G0 G43 H1 Z5.", "G1 Z0 F100.", "G1 F100."},
         {}},
        {"G54 P2 is an extra work offset", {"G21 G90", "T1 M6", "G54 P2", "G0 X0 Y0"},
         {"G90 G54 P2"}, {}},
        {"G59.1 is a work offset", {"G21 G90", "T1 M6", "G59.1", "G0 X0 Y0"}, {"G90 G59.1"}, {}},
        {"G96 keeps its clamp", {"G21 G90", "T1 M6", "G96 D2000 S180 M3", "G0 X0 Y0"},
         {"G96 D2000 S180 M3"}, {"S180 M3"}},
        {"G43.1 and G43.2 are the offset, not the last H",
         {"G21 G90", "T1 M6", "G43 H1", "G43.1 Z0.5", "G43.2 H3", "G0 X0 Y0"},
         {"G43.1 Z0.5", "G43.2 H3"}, {"G43 H1"}},
        {"inverse time is rebuilt as G93, without a feed", {"G21 G90", "T1 M6", "G93 G1 X5 F10", "X6 F10"},
         {"G93 G1"}, {"G94 G1 F10"}},
        {"mist and flood both on", {"G21 G90", "T1 M6", "M7", "M8", "G0 X0"}, {"M7 M8"}, {"M8"}},
        {"the path mode with its tolerance", {"G21 G90", "T1 M6", "G64 P0.01", "G0 X0"},
         {"G90 G64 P0.01"}, {}},
        {"a blank inside a word hides no tool change", {"G21 G90", "T 7 M 6", "G0 X0 Y0"},
         {"T7 M6"}, {}},
        {"a code outside the groups modelled is named", {"G21 G90", "T1 M6", "G187 P1", "M50", "G0 X0"},
         {"(CHECK: G187 BEFORE THIS LINE: NOT REBUILT)", "(CHECK: M50 BEFORE THIS LINE: NOT REBUILT)"},
         {}},
        {"a data-setting block is named: the offsets it wrote are not written again",
         {"G21 G90", "T1 M6", "G10 L2 P1 X5.", "G0 X0"},
         {"(CHECK: G10 DATA SETTING BEFORE THIS LINE: NOT SET AGAIN)"}, {"G10 L2 P1 X5."}},
        {"a computed value is named, not dropped", {"G21 G90", "T1 M6", "S[2*4000] M3", "G0 X0"},
         {"(CHECK: S[...] BEFORE THIS LINE: NOT REBUILT)"}, {}},
        {"a variable set on a line of its own is named", {"G21 G90", "T1 M6", "#1 = 50", "G0 X0"},
         {"(CHECK: MACRO VARIABLES BEFORE THIS LINE)"}, {}},
        {"an o-word call is named", {"G21 G90", "T1 M6", "o100 call [1]", "G0 X0"},
         {"(CHECK: O-WORD CALL BEFORE THIS LINE)"}, {}},
        {"names in angle brackets give no phantom tool change",
         {"G21 G90", "T1 M6", "#<_m6> = 1", "o<m6demo> call", "G0 X0 Y0"},
         {"T1 M6"}, {"T6 M6", "M6"}},
        {"a position set by a computed or incremental move is not approached",
         {"G21 G90", "T1 M6", "G0 X0 Y0", "G43 H1 Z5.", "G91 G1 X10. F100", "G90 X[#1] Y2"},
         {"(CHECK: APPROACH NOT BUILT: THE POSITION BEFORE THIS LINE IS NOT KNOWN)", "G43 H1"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestartPlan plan =
            plan_restart(program_of(c.program), static_cast<int>(c.program.size()), kMillSettings);
        // Must stop the row: a refused plan has an empty block, and every unwanted line would then
        // seem to be rightly absent.
        ASSERT_EQ(plan.refusal, "");
        const Lines block = plan.block();
        for (const auto& line : c.wanted)
            EXPECT_NE(std::find(block.begin(), block.end(), line), block.end()) << line;
        for (const auto& line : c.unwanted)
            EXPECT_EQ(std::find(block.begin(), block.end(), line), block.end()) << line;
    }
}

// Each fragment ends on a line where sending codes first cannot restore what the control was
// doing, such as the middle of an arc, a loop, a spline or a thread. The exact text is compared,
// since it tells the operator where to start instead.
TEST(RestartPlan, refusesWhatNoSetUpMakesSafeInProgramsOfEveryKind) {
    struct Case {
        const char* name;
        Lines program;  // the last line is the restart line
        // Set per row because the same code is judged by machine: G77 is a turning cycle in system
        // B, and G73 a roughing cycle with a contour in system C.
        MachineType machine;
        const char* refusal;
    };
    const Case cases[] = {
        {"an arc continued on a line with G90", {"G21 G90", "G3 X10. Y10. R10.", "G90 X20. Y0 R10."},
         MachineType::kMill, "Line 3 continues an arc (G3): restart at a line with its own move"},
        {"an arc continued on a line with G94", {"G21 G90", "G3 X10. Y10. R10.", "G94 X20. Y0 R10."},
         MachineType::kMill, "Line 3 continues an arc (G3): restart at a line with its own move"},
        {"dynamic cutter compensation", {"G21 G90", "G41.1 D5 G1 X6 F100", "X7"},
         MachineType::kMill, "Cutter compensation is on at line 3 (G41.1 D5): restart where it is off"},
        {"inside a drilling cycle of a mill without M6", {"T1", "G81 X10 Y10 Z-5 R1 F100", "X20"},
         MachineType::kMill,
         "Line 3 is inside a canned cycle (G81): restart at the cycle's first line or after it"},
        {"inside an o-word subroutine", {"o<m6demo> sub", "T 7 M 6"}, MachineType::kMill,
         "Line 2 is inside an o-word block (O<m6demo> SUB): restart outside it"},
        {"inside an o-word loop", {"o101 while [#1 GT 0]", "G1 X#1 F100"}, MachineType::kMill,
         "Line 2 is inside an o-word block (O101 WHILE): restart outside it"},
        {"inside a macro loop", {"WHILE [#1 LT 10] DO1", "G1 X10 F100"}, MachineType::kMill,
         "Line 2 is inside a macro loop (WHILE ... DO): restart outside it"},
        {"inside a NURBS block", {"G5.2 X0 Y0 P1 L3", "X1 Y1 P1"}, MachineType::kMill,
         "Line 2 is inside a spline (G5.2): restart after its G5.3"},
        {"a cubic spline continued", {"G5 I1 J1 P1 Q1 X6 Y6", "X7 Y7 P1 Q1"}, MachineType::kMill,
         "Line 2 continues a spline (G5): restart at a line with its own move"},
        {"incremental positioning on", {"G21 G90", "T1 M6", "G0 X0 Y0", "G91 G1 X10. F100", "Y10."},
         MachineType::kMill,
         "Incremental positioning (G91) is on at line 5: restart where the program is absolute "
         "(G90)"},
        {"incremental on a lathe of system B", {"G90", "T0101", "G0 X52. Z2.", "G91", "G0 X2. Z2."},
         MachineType::kLatheB,
         "Incremental positioning (G91) is on at line 5: restart where the program is absolute "
         "(G90)"},
        {"polar coordinates on", {"G16", "X10 Y45"}, MachineType::kMill,
         "Polar coordinates are on at line 2 (G16): restart where they are off"},
        {"after the program's end", {"G0 X0", "M30", "G0 X2"}, MachineType::kMill,
         "Line 3 comes after the program's end (line 2)"},
        {"a thread pass", {"T0101", "G0 X30. Z2.", "G32 Z-20. F1.5"}, MachineType::kLatheA,
         "Line 3 cuts a thread (G32): restart at the rapid move before the pass"},
        {"a lathe line after a cut", {"T0101", "G0 X52. Z2.", "G1 Z-30. F.25", "X60."},
         MachineType::kLatheA,
         "Line 4 does not rapid to a point of its own: on a lathe restart at a tool change or at "
         "a G0 with X and Z"},
        {"a lathe line after a rapid: no straight path to the point is known clear",
         {"T0101", "G0 X45. Z-20.", "G1 X30. F.05"}, MachineType::kLatheA,
         "Line 3 does not rapid to a point of its own: on a lathe restart at a tool change or at "
         "a G0 with X and Z"},
        {"system B's turning cycle", {"G90", "T0101", "G0 X52. Z2.", "G77 X48. Z-30. F.25", "X46."},
         MachineType::kLatheB,
         "Line 5 is inside a canned cycle (G77): restart at the rapid move before the cycle or "
         "after it"},
        {"system C's roughing contour",
         {"T0101", "G0 X52. Z2.", "N60 G73 P70 Q90 U.4 W.1 F.3", "N70 G0 X20.", "N80 G1 Z-10."},
         MachineType::kLatheC,
         "Line 5 is inside the contour of G73 P70 Q90: restart at the rapid move before the "
         "cycle's block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No retract is given, since none of these refusals may depend on one.
        const RestartPlan plan = plan_restart(program_of(c.program), static_cast<int>(c.program.size()),
                                              RestartSettings{c.machine, {}});
        EXPECT_EQ(plan.refusal, c.refusal);
        // A refused plan must give nothing to send, so a caller that overlooks the refusal still
        // has no block.
        EXPECT_TRUE(plan.block().empty());
    }
}

TEST(RestartPlan, refusesLinesNoSetUpMakesSafeAndSaysWhy) {
    const struct {
        int line;
        const char* refusal;
    } cases[] = {
        {9, "Line 9 is inside a canned cycle (G81): restart at the cycle's first line or after it"},
        {13, "Cutter compensation is on at line 13 (G41 D13): restart where it is off"},
        {16, "Line 16 continues an arc (G2): restart at a line with its own move"},
        {0, "Line 0 is not in the program (1 to 19)"},
        {20, "Line 20 is not in the program (1 to 19)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RestartPlan plan = plan_restart(program_of(kHandWritten), c.line, kMillSettings);
        EXPECT_EQ(plan.refusal, c.refusal);
        EXPECT_TRUE(plan.block().empty());
    }
    // G80 changes no move mode: the arc goes on.
    const Lines arc = {"G3 X10 Y10 R5", "G80 X20 Y0 R5"};
    EXPECT_EQ(plan_restart(program_of(arc), 2).refusal,
              "Line 2 continues an arc (G3): restart at a line with its own move");
    // The lines that end each of those states are fine places to start.
    for (int line : {8, 10, 14, 17}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(plan_restart(program_of(kHandWritten), line).refusal, "");
    }
}

TEST(RestartPlan, refusesALineInsideTheContourOfALatheRoughingCycle) {
    const Lines lathe = {"N10 T0101",         "N20 G96 S200 M3", "N30 G0 X52 Z2",
                         "N40 G71 U2. R.5",   "N50 G71 P60 Q90 U.4 W.1 F.3",
                         "N60 G0 X20",        "N70 G1 Z-10",     "N90 X52",
                         "N100 G0 X100 Z100", "N110 T0202"};
    const struct {
        int line;
        const char* refusal;
    } cases[] = {
        {6, "Line 6 is inside the contour of G71 P60 Q90: restart at the rapid move before the cycle's block"},
        {7, "Line 7 is inside the contour of G71 P60 Q90: restart at the rapid move before the cycle's block"},
        {8, "Line 8 is inside the contour of G71 P60 Q90: restart at the rapid move before the cycle's block"},
        {3, ""},
        {9, ""},
        {10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(plan_restart(program_of(lathe), c.line).refusal, c.refusal);
    }
}

// A block edited by hand can hold line ends of any system. Lone CR, lone LF and CR LF each end one
// line, and CR LF must not count as two.
TEST(RestartPlan, anEditedBlockIsSplitAtAnyLineEnd) {
    // The blank lines at the start and end are dropped, but the one between M8 and F100 is kept:
    // M8 is followed by two CRs, the first ending its line and the second ending an empty one.
    EXPECT_EQ(split_block_text("\r\nG21\r\nG17 G90\nM8\r\rF100\n\n"),
              (Lines{"G21", "G17 G90", "M8", "", "F100"}));
    // A line of blanks counts as empty, so a text without any words gives no lines at all rather
    // than one blank line.
    EXPECT_EQ(split_block_text(" \n"), Lines{});
}

}  // namespace
}  // namespace perfora
