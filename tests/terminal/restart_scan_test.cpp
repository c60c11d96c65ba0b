// The restart planner at every line of whole programs of each kind of control, checked against
// a modal scan of its own: the last code of every group the planner rebuilds must be in the
// block, and every other code met before the line named in a CHECK line or refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nc/nc_block.h"
#include "terminal/restart_plan.h"

namespace perfora {
namespace {

using Lines = std::vector<std::string>;

// Reads one sample program from the directory that the build passes in as
// PERFORA_RESTART_PROGRAMS. A file that cannot be opened gives an empty list, which the length
// check in the test then catches.
Lines read_lines(const std::string& name) {
    std::ifstream in(std::string(PERFORA_RESTART_PROGRAMS) + "/" + name);
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        // getline cuts at LF only, so a file with CR LF ends would leave a CR on each line. The
        // empty test comes first because back() needs at least one character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A group: its codes as ten times their number, G or M.
struct Group {
    // Also the key under which the scan keeps the last code seen, so names must differ within one
    // machine's list.
    const char* name;
    char letter;
    // Times ten keeps codes with a decimal whole: G54.1 is 541, G59.3 is 593 and G154 is 1540.
    std::set<int> codes;
};

// Lists the groups of which only the latest code counts. The same number can fall into different
// groups by machine: G98 and G99 are the feed mode in system A, but the cycle return level on a
// mill and in systems B and C.
std::vector<Group> groups_of(MachineType machine) {
    std::vector<Group> groups = {
        {"plane", 'G', {170, 180, 190}},
        {"work offset", 'G', {540, 550, 560, 570, 580, 590, 541, 591, 592, 593, 1540}},
        {"spindle", 'M', {30, 40, 50}},
        {"surface speed", 'G', {960, 970}},
    };
    if (machine == MachineType::kMill) {
        groups.push_back({"units", 'G', {200, 210}});
        groups.push_back({"distance", 'G', {900, 910}});
        groups.push_back({"feed mode", 'G', {930, 940, 950}});
        groups.push_back({"cycle return", 'G', {980, 990}});
        groups.push_back({"path mode", 'G', {610, 611, 640}});
        groups.push_back({"arc distance", 'G', {901, 911}});
    } else if (machine == MachineType::kLatheA) {
        // No distance group here, because G90 is a turning cycle in system A and must not be
        // looked for as a mode.
        groups.push_back({"units", 'G', {200, 210}});
        groups.push_back({"feed mode", 'G', {980, 990}});
    } else {
        groups.push_back({"units", 'G', {200, 210}});
        groups.push_back({"distance", 'G', {900, 910}});
        groups.push_back({"feed mode", 'G', {940, 950}});
        groups.push_back({"cycle return", 'G', {980, 990}});
    }
    return groups;
}

// Codes that hold no state of their own or that the groups above and the tool, motion, offset,
// comp, cycle and coolant rules of the planner cover.
std::set<int> covered_g(MachineType machine) {
    // A G code missing from this set and from the groups must be named in a CHECK line. On a mill
    // G92 is such a code, while for both kinds of lathe it is listed below.
    std::set<int> codes = {0, 10, 20, 30, 40, 90, 100, 170, 180, 190, 280, 300, 530, 540, 541,
                           550, 560, 570, 580, 590, 591, 592, 593, 1540, 400, 410, 420, 411, 421,
                           800, 960, 970};
    if (machine == MachineType::kMill) {
        codes.insert({200, 210, 900, 910, 901, 911, 930, 940, 950, 980, 990, 610, 611, 640, 430,
                      440, 490, 431, 432, 730, 740, 760, 810, 820, 830, 840, 850, 860, 870, 880,
                      890, 150, 500, 501, 690, 50, 51, 52, 53, 330});
    } else if (machine == MachineType::kLatheA) {
        codes.insert({200, 210, 980, 990, 500, 710, 720, 730, 700, 740, 750, 760, 900, 920, 940,
                      320, 830, 840, 850, 860, 870, 880, 890});
    } else {
        codes.insert({200, 210, 900, 910, 940, 950, 980, 990, 920, 710, 720, 730, 700, 740, 750,
                      760, 770, 780, 790, 330, 830, 840, 850, 860, 870, 880, 890});
    }
    return codes;
}

// Looks for a code anywhere in the block, whatever its place. Comment lines are passed over, so a
// code that is merely mentioned in a CHECK line does not count as sent.
bool block_has_code(const Lines& block, char letter, int code) {
    for (const auto& line : block) {
        if (line.starts_with("(")) continue;
        if (parse_nc_block(line).has_code(letter, code)) return true;
    }
    return false;
}

bool named_in_check(const Lines& block, const std::string& word) {
    return std::any_of(block.begin(), block.end(), [&](const std::string& line) {
        // The blank after the word keeps a short code from matching a longer one: M5 does not
        // match a line about M50.
        return line.starts_with("(CHECK: " + word + " ");
    });
}

struct ProgramCase {
    const char* file;
    MachineType machine;
};

TEST(RestartScan, everyStateBeforeTheLineIsRebuiltNamedOrRefused) {
    const ProgramCase cases[] = {
        {"fanuc_mill.nc", MachineType::kMill},
        {"haas_mill.nc", MachineType::kMill},
        {"linuxcnc_mill.ngc", MachineType::kMill},
        {"fanuc_lathe_a.nc", MachineType::kLatheA},
        {"fanuc_lathe_b.nc", MachineType::kLatheB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Lines lines = read_lines(c.file);
        // Stops at a missing or cut-off sample, which would otherwise leave nothing to compare.
        ASSERT_GT(lines.size(), 20u);
        const ProgramLines program{static_cast<int>(lines.size()), [&lines](int n) {
                                       return lines.at(static_cast<std::size_t>(n - 1));
                                   }};
        const RestartSettings settings{c.machine, {"G91 G28 Z0", "G90"}};
        const std::vector<Group> groups = groups_of(c.machine);
        const std::set<int> covered = covered_g(c.machine);
        int planned = 0;
        for (int line = 1; line <= program.count; ++line) {
            SCOPED_TRACE("line " + std::to_string(line) + ": " + lines[line - 1]);
            const RestartPlan plan = plan_restart(program, line, settings);
            // A refusal is a valid answer for a line. The count of planned lines, checked after
            // the loop, keeps a planner that refuses nearly everything from passing.
            if (plan.refused()) continue;
            ++planned;
            const Lines block = plan.block();
            // The scan: the last code of each group, every other code, outside subroutine bodies.
            std::map<std::string, NcWord> last;
            bool in_sub = false;
            bool mist = false, flood = false;
            std::vector<NcWord> others;
            for (int n = 1; n < line; ++n) {
                const NcBlock b = parse_nc_block(lines[n - 1]);
                // The body of a subroutine does not run where it stands, so its codes leave no
                // state behind. Only SUB and ENDSUB switch this, not loops.
                if (b.has_keyword("SUB")) in_sub = true;
                if (b.has_keyword("ENDSUB")) in_sub = false;
                if (in_sub || b.statement()) continue;
                // These lines are left out whole: the words after G65 and G10 are arguments or
                // data, and an M98 call gets a CHECK line that does not name the word itself.
                if (b.has_code('G', 650) || b.has_code('G', 100) || b.has_code('M', 980)) continue;
                for (const NcWord& w : b.words) {
                    if (w.letter != 'G' && w.letter != 'M') continue;
                    const int code = w.code10();
                    // Coolant is no group because M7 and M8 can be on together, and a group would
                    // keep just the later one. M9 ends both.
                    if (w.letter == 'M' && code == 70) mist = true;
                    if (w.letter == 'M' && code == 80) flood = true;
                    if (w.letter == 'M' && code == 90) mist = flood = false;
                    bool grouped = false;
                    for (const Group& g : groups) {
                        if (g.letter == w.letter && g.codes.count(code)) {
                            // Overwrites the earlier code, so after G54 and then G55 only G55 is
                            // looked for in the block.
                            last[g.name] = w;
                            grouped = true;
                        }
                    }
                    // For M words the known ones are those up to M9, and M30. M50 has the value
                    // 500, so it goes to the others and must be named.
                    const bool known = w.letter == 'G'
                                           ? covered.count(code) > 0
                                           : (code <= 90 || code == 300 || code == 20);
                    if (!grouped && !known) others.push_back(w);
                }
            }
            for (const auto& [group, word] : last) {
                EXPECT_TRUE(block_has_code(block, word.letter, word.code10()))
                    << group << " " << word.text() << " missing from the block";
            }
            if (mist) EXPECT_TRUE(block_has_code(block, 'M', 70)) << "M7";
            if (flood) EXPECT_TRUE(block_has_code(block, 'M', 80)) << "M8";
            for (const NcWord& w : others)
                EXPECT_TRUE(named_in_check(block, w.text())) << w.text() << " neither rebuilt nor named";
            // No line of the program before the restart line goes out again, but its marks.
            for (const auto& h : plan.header) {
                // A header line may hold no words, as a tape mark or a comment does, or a single O
                // or N number. Anything more would send a line of the program a second time.
                const NcBlock b = parse_nc_block(h);
                EXPECT_TRUE(b.words.empty() || (b.words.size() == 1 && (b.words[0].letter == 'O' ||
                                                                        b.words[0].letter == 'N')))
                    << h;
            }
        }
        EXPECT_GT(planned, 5);
    }
}

}  // namespace
}  // namespace perfora
