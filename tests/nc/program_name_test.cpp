// The name a received program is proposed under, from the headers real controls punch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nc/program_name.h"

namespace perfora {
namespace {

// An empty expected name means that no name is proposed. The first line that is neither blank, a
// lone percent sign nor a comment settles the matter: in "%", "G21", "O1234" the G21 comes first,
// so the later O number does not count.
TEST(ProgramNameTest, theProgramsOwnNameFromItsFirstLines) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string name;
    };
    // Has to stay longer than kProgramNameMaxLength, or the row that uses it would no longer show
    // a cut.
    const std::string long_name(200, 'A');
    // In the Siemens rows the "_N_" prefix goes and a closing _MPF or _SPF turns into an
    // extension, while inner underscores stay: "%_N_HOLE_CYCLE_SPF" gives HOLE_CYCLE.SPF. An O
    // number gets an upper-case O and keeps its leading zeros. Unusable names are refused whole
    // and not repaired, so "%PART/EVIL" gives nothing, not PART.
    const Case cases[] = {
        // The headers of the controls, as they punch them.
        {"Fanuc", {"%", "O1234 (SHAFT 12)", "N10 G21"}, "O1234"},
        {"Haas, leading zeros kept", {"%", "O01234 (BRACKET)", "G20"}, "O01234"},
        {"lower-case letter O", {"o77", "g0x1"}, "O77"},
        {"comment glued to the number", {"O2001(SHAFT)"}, "O2001"},
        {"ISO tape colon", {"%", ":1234", "G0X0"}, "O1234"},
        {"block number before it", {"%", "N1 O5000", "G90"}, "O5000"},
        {"Siemens main program", {"%_N_PART1_MPF", ";$PATH=/_N_MPF_DIR", "G0X0"}, "PART1.MPF"},
        {"Siemens subprogram", {"%_N_HOLE_CYCLE_SPF", ";$PATH=/_N_SPF_DIR"}, "HOLE_CYCLE.SPF"},
        {"Siemens without a type", {"%_N_DEMO"}, "DEMO"},
        {"Heidenhain", {"0 BEGIN PGM 4711 MM", "1 BLK FORM 0.1 Z"}, "4711"},
        {"Heidenhain in inch", {"BEGIN PGM PLATE_2 INCH"}, "PLATE_2"},
        {"word after percent", {"%PM", "N10 G0"}, "PM"},
        {"word after percent and a blank", {"% FLANGE-7 (OP10)", "G0"}, "FLANGE-7"},
        // What comes before the header is passed over.
        {"blank and percent lines first", {"", "  ", "%", "\t", "O42"}, "O42"},
        {"comment lines first", {"(MADE BY CAM)", "; POST 3.1", "O43"}, "O43"},
        {"trailing control bytes of the line", {"O44\x14\x13"}, "O44"},
        {"a long name is cut", {"%" + long_name}, std::string(kProgramNameMaxLength, 'A')},
        // No name of its own: the first line of code decides.
        {"code before any name", {"%", "G21", "O1234"}, ""},
        {"nothing but blanks", {"", "%", "  "}, ""},
        {"no lines", {}, ""},
        {"O word that is no number", {"OFFSET X1"}, ""},
        {"letter O alone", {"O", "G0"}, ""},
        {"Heidenhain without a name", {"BEGIN PGM"}, ""},
        // Hostile names never become paths.
        {"path separator", {"%../../etc/passwd"}, ""},
        {"separator inside the word", {"%PART/EVIL"}, ""},
        {"backslash", {"%PART\\EVIL"}, ""},
        {"dot dot in Siemens", {"%_N_.._MPF"}, ""},
        {"Heidenhain name with a separator", {"BEGIN PGM a/b MM"}, ""},
        {"control byte in the word", {"%AB\x01" "CD"}, ""},
        {"8-bit letters", {"%\xC3\x84RGER"}, ""},
        {"reserved device name", {"%CON"}, ""},
        {"reserved name in another case", {"BEGIN PGM nul MM"}, ""},
        {"reserved port name", {"%_N_COM1_MPF"}, ""},
        {"a name that reads as an option", {"%-rf"}, ""},
        {"percent then nothing usable", {"%(COMMENT)"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(program_name_from_lines(c.lines), c.name);
    }
}

// Pins the limit from both sides, one line beyond it and then exactly on it.
TEST(ProgramNameTest, onlyTheFirstLinesAreLookedAt) {
    // Blank lines count towards the limit although they are passed over, so the name pushed next
    // stands at index kProgramNameLines, the first one not looked at.
    std::vector<std::string> lines(kProgramNameLines, "");
    lines.push_back("O1234");
    EXPECT_EQ(program_name_from_lines(lines), "");
    // With one blank line gone the name moves up to index kProgramNameLines - 1, the last one
    // looked at.
    lines.erase(lines.begin());
    EXPECT_EQ(program_name_from_lines(lines), "O1234");
}

// An extension that is not plain is dropped and the name is returned unchanged. Plain here takes a
// leading dot and letters after it, in either case; a wildcard, a separator, a line feed or 17
// letters after the dot rule it out.
TEST(ProgramNameTest, theFormatsExtensionOnlyWhenItIsAPlainOne) {
    const struct {
        const char* name;
        const char* extension;
        const char* file;
    } cases[] = {
        {"O1234", ".NC", "O1234.NC"},
        {"O1234", ".nc", "O1234.nc"},
        {"PART1.MPF", ".NC", "PART1.MPF"},  // the program's own type wins
        {"O1234", ".*", "O1234"},
        {"O1234", "", "O1234"},
        {"O1234", "NC", "O1234"},
        {"O1234", "/../../etc/x", "O1234"},
        {"O1234", "./../x", "O1234"},
        {"O1234", ".N\\C", "O1234"},
        {"O1234", ".NC\n", "O1234"},
        {"O1234", ".ABCDEFGHIJKLMNOPQ", "O1234"},
    };
    for (const auto& c : cases) {
        // Two rows share ".NC", so for those the compared file names tell which one failed.
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(with_program_extension(c.name, c.extension), c.file);
    }
}

}  // namespace
}  // namespace perfora
