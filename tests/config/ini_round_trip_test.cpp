// What the settings layer writes reads back as it was written.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "support/temp_dir.h"
#include "text/text_util.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Here ini is made before any file exists, and the tests go on using it after write_file has
// replaced the content under it.
class IniRoundTripTest : public ::testing::Test {
  protected:
    std::string content() const { return read_file(dir.file("dnc.ini")); }

    TempDir dir;
    IniFile ini{dir.file("dnc.ini")};
};

// The reader strips outer blanks and one matching pair of quotes, so the writer adds a pair
// exactly where that would lose something.
TEST_F(IniRoundTripTest, valuesTheReaderWouldTrimOrUnquoteAreWrittenInOneMorePairOfQuotes) {
    struct Case {
        std::string value;
        std::string line;  // as it stands in the file
    };
    // For "x" in quotes the file holds two quotes on each side; the reader takes one pair and the
    // value is back. A lone or mismatched quote is no pair and stays bare, as do signs such as =
    // and ; inside a value.
    const Case cases[] = {
        {"M30", "A=M30"},
        {"", "A="},
        {"\"", "A=\""},
        {"a\"", "A=a\""},
        {"\"M30'", "A=\"M30'"},
        {"\"\"x\"\"", "A=\"\"\"x\"\"\""},
        {"\"x\"", "A=\"\"x\"\""},
        {"'x'", "A=\"'x'\""},
        {"\"\"", "A=\"\"\"\""},
        {" M30", "A=\" M30\""},
        {"M30 ", "A=\"M30 \""},
        {"\tM30\t", "A=\"\tM30\t\""},
        {"M30 =;[x]", "A=M30 =;[x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Emptying the file each time lets the next check compare all of it.
        write_file(dir.file("dnc.ini"), "");
        ini.write_string("S", "A", c.value);
        EXPECT_EQ(content(), "[S]\n" + c.line + "\n");
        EXPECT_EQ(ini.read_string("S", "A", "dflt"), c.value);
        // A second round trip changes nothing.
        ini.write_string("S", "A", ini.read_string("S", "A", "dflt"));
        EXPECT_EQ(ini.read_string("S", "A", "dflt"), c.value);
    }
}

// Without trimming, "Mill " would be written as a header that reads back as Mill, and each round
// would add another section. Three rounds must leave the same four lines as one.
TEST_F(IniRoundTripTest, namesLoseTheirOuterBlanksOnTheWayInSoASectionIsWrittenOnce) {
    for (int round = 0; round < 3; ++round) {
        ini.write_string("Mill ", "CommPort", "2");
        ini.write_string(" Mill", "PunchWait", "5");
        ini.write_string("Mill", " AfterString\t", "M30");
    }
    EXPECT_EQ(content(), "[Mill]\nCommPort=2\nPunchWait=5\nAfterString=M30\n");
    EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 2);
    EXPECT_EQ(ini.read_string("Mill ", "AfterString ", ""), "M30");
    ini.erase_section(" Mill ");
    EXPECT_EQ(content(), "");
}

// A line starting with [ reads as a header and one starting with ; as a comment, while = ends the
// name early. The blank before [k does not help, since names are trimmed first.
TEST_F(IniRoundTripTest, aKeyTheReaderCouldNotFindAgainIsRefusedAndNothingIsWritten) {
    write_file(dir.file("dnc.ini"), "[S]\nA=1\n");
    for (const char* key : {"[k", ";k", "a=b", "=", "", "  ", " [k"}) {
        SCOPED_TRACE(key);
        // Caught by hand because the message is checked as well; it quotes the trimmed name.
        try {
            ini.write_string("S", key, "v");
            FAIL() << "no error";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.file("dnc.ini").string() +
                                                 ". \"" + ini_name(key) +
                                                 "\" cannot be the name of a key");
        }
        EXPECT_EQ(content(), "[S]\nA=1\n");
    }
}

// One character over the limit raises an error, since a value stored whole would come back cut.
TEST_F(IniRoundTripTest, aValueLongerThanTheReaderKeepsIsRefused) {
    const std::string longest(kIniValueLimit, 'x');
    ini.write_string("S", "A", longest);
    EXPECT_EQ(ini.read_string("S", "A", ""), longest);
    // Quoted, the longest value still reads back whole: the quotes go before the cut.
    ini.write_string("S", "A", " " + longest.substr(1));
    EXPECT_EQ(ini.read_string("S", "A", ""), " " + longest.substr(1));
    const std::string before = content();
    EXPECT_THROW(ini.write_string("S", "A", longest + "y"), IniWriteError);
    EXPECT_EQ(content(), before);
}

// Text as the panel's edits produce it: one line of letters, digits, blanks and punctuation,
// with blanks and quotes at the ends as often as anywhere.
class PanelText {
  public:
    // A fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    explicit PanelText(unsigned seed) : random_(seed) {}

    // The limit counts pieces, not bytes: the longest piece has three bytes, so text(12) can reach
    // 36. Zero pieces are possible, which covers empty values. Multi-byte characters are single
    // pieces, so the result stays valid UTF-8.
    std::string text(std::size_t max_length) {
        static const std::vector<std::string> pieces = {
            "a", "Z", "7", " ", "\t", "\"", "'", "=", "[", "]", ";", ",", ".", "/", "\\", "#",
            "<", ">", "-", "_", "\xC3\xA4", "\xE2\x82\xAC", "$", "0x",
        };
        std::uniform_int_distribution<std::size_t> length(0, max_length);
        std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
        std::string out;
        for (std::size_t n = length(random_); n > 0; --n)
            out += pieces[pick(random_)];
        return out;
    }

    // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap around to the
    // largest size_t.
    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

  private:
    std::mt19937 random_;
};

// Brings names that differ only in case to one map key, as the reader treats them as the same
// name.
std::string folded(std::string_view text) {
    return to_upper_ascii(text);
}

// Makes 400 writes in all and compares everything written so far after each group of ten, so a
// later write that damages an older value is noticed.
TEST_F(IniRoundTripTest, randomNamesAndValuesReadBackAsWritten) {
    PanelText random(20261220);
    // Keys come from a fixed list because random text would often contain = or start with [ and be
    // refused.
    const std::vector<std::string> keys = {"CommPort", "DefaultDir", "DefaultExt", "AfterString",
                                           "Dir0",     "Dir1",       "LastMachine"};
    // What the file must give back, by section and key as the reader matches them.
    std::map<std::string, std::map<std::string, std::string>> expected;
    std::map<std::string, std::string> section_name;
    for (int round = 0; round < 40; ++round) {
        {
            // Ten writes at a time, one write of the file.
            IniTransaction batch(ini);
            for (int n = 0; n < 10; ++n) {
                std::string section = random.text(8);
                // A name of blanks only is trimmed to nothing, so a letter is added to give the
                // section a name.
                if (ini_name(section).empty()) section += "M";
                const std::string& key = keys[random.below(keys.size())];
                const std::string value = random.text(12);
                ini.write_string(section, key, value);
                const std::string name = ini_name(section);
                // emplace leaves an existing entry alone, so the first spelling is kept, just as
                // the header in the file keeps it. The value below is assigned instead, because
                // the last write wins.
                section_name.emplace(folded(name), name);
                expected[folded(name)][folded(key)] = value;
            }
            // The checks after this block read the file, so the ten writes have to be in it by
            // then.
            batch.commit();
        }
        // Every section once, under the name it was first written with.
        std::map<std::string, int> listed;
        for (const auto& name : ini.section_names()) {
            ++listed[folded(name)];
            EXPECT_EQ(name, section_name.at(folded(name)));
        }
        // Equal sizes, together with at() throwing on an unknown name, show that no section is
        // lost or invented.
        ASSERT_EQ(listed.size(), expected.size());
        for (const auto& [name, count] : listed)
            EXPECT_EQ(count, 1) << name;
        for (const auto& [section, values] : expected) {
            for (const auto& [key, value] : values) {
                // No piece contains the byte 01, so a missing key cannot pass for a stored value.
                ASSERT_EQ(ini.read_string(section_name.at(section), key, "\x01"), value)
                    << "[" << section << "] " << key << "\n" << content();
            }
        }
    }
}

}  // namespace
}  // namespace perfora
