// A format saved from the panel loads back into the panel as it was saved.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/machine_format_store.h"
#include "support/recording_format_host.h"
#include "support/temp_dir.h"
#include "text/path_util.h"
#include "text/text_util.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::RecordingFormatHost;
using testing::TempDir;

// Drives the store against a real dnc.ini in a temporary folder, with the panel, the live settings
// and a recording host held in memory.
class MachineFormatRoundTripTest : public ::testing::Test {
  protected:
    // A reported control change raises settings_changed, the flag that makes new_format save the
    // format shown before it starts the new one.
    MachineFormatRoundTripTest()
        : ini(dir.file("dnc.ini")), store(ini, dir.folder(), settings, live, host) {
        settings.subscribe_changes([this](SettingsControl) { settings.settings_changed = true; });
    }

    // Ignores letter case, so [mill] beside [Mill] counts as 2.
    int sections_named(const std::string& name) {
        int count = 0;
        for (const auto& section : ini.section_names())
            count += equals_ignoring_case(section, name) ? 1 : 0;
        return count;
    }

    // Members are built in this order: ini needs the folder of dir, and store is handed the
    // objects above it, so it comes last and is destroyed first.
    TempDir dir;
    IniFile ini;
    SettingsModel settings;
    LiveSettings live;
    RecordingFormatHost host;
    MachineFormatStore store;
};

TEST_F(MachineFormatRoundTripTest, aNameTypedWithOuterBlanksIsOneFormatUnderTheTrimmedName) {
    settings.set_com_port_text("3");
    settings.set_after_string("M30");
    // Both setters above raised the flag. Left up, it would make new_format save under the
    // previous name first, and the section list checked below would gain an entry.
    settings.settings_changed = false;  // nothing for the format shown before to save
    store.new_format(" Mill \t");
    EXPECT_EQ(settings.machine_list(), std::vector<std::string>{"Mill"});
    EXPECT_EQ(store.current_machine_name(), "Mill");
    // If writing and lookup disagreed about outer blanks, a repeated save would add a second
    // section.
    for (int save = 0; save < 2; ++save)
        store.save_machine_format(store.current_machine_name());
    EXPECT_EQ(sections_named("Mill"), 1);
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Mill", "Tapehouse"}));

    settings.set_com_port_text("9");
    settings.set_after_string("");
    store.load_machine_format(store.current_machine_name());
    EXPECT_EQ(live.comm_port, 3);
    EXPECT_EQ(settings.after_string(), "M30");
}

TEST_F(MachineFormatRoundTripTest, aNameOfBlanksOnlyMakesNoFormat) {
    store.new_format(" \t ");
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));
    EXPECT_TRUE(settings.machine_list().empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MachineFormatRoundTripTest, quotedTextsSurviveEverySaveAndLoad) {
    // A reader that drops outer blanks or one surrounding pair of quotes would alter these texts.
    // The last is a lone quote, first and last character at once.
    const std::vector<std::string> texts = {"\"\"x\"\"", "\"M30\"", "'%'", " <13><10> ", "\""};
    store.new_format("Quotes");
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        settings.set_after_string(text);
        settings.set_default_read_directory(text);
        // Losing one pair of quotes per pass would show here, even for the text with two pairs.
        for (int round = 0; round < 3; ++round) {
            store.save_machine_format("Quotes");
            store.load_machine_format("Quotes");
            EXPECT_EQ(settings.after_string(), text);
            EXPECT_EQ(ini.read_string("Quotes", "DefaultDir", ""), text);
            // The load left the folder in the panel with a trailing separator. The raw text goes
            // back in, so the next save writes it unchanged.
            settings.set_default_read_directory(text);
        }
    }
}

// Names and texts as the panel's edits produce them, at random: blanks and quotes at the ends
// as often as anywhere, and the characters the file gives a meaning to.
std::string panel_text(std::mt19937& random, std::size_t max_length) {
    // Strings instead of characters, because the last piece is two UTF-8 bytes that must stay
    // together. max_length therefore counts pieces, not bytes.
    static const std::vector<std::string> pieces = {
        "a", "Q", "5", " ", "\t", "\"", "'", "=", "[", "]", ";", ",", ".", "/", "\\", "\xC3\xB6",
    };
    std::string out;
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_length)(random); n > 0;
         --n)
        out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    return out;
}

TEST_F(MachineFormatRoundTripTest, randomFormatsSavedFromThePanelLoadBackAsTheyWere) {
    std::mt19937 random(1220);
    for (int round = 0; round < 30; ++round) {
        std::string name = panel_text(random, 10);
        // A blank name makes no format, and the two section names belong to the application. The
        // suffix turns a name of one blank into " x", which is stored as "x".
        if (trim_blanks(name).empty() || equals_ignoring_case(trim_blanks(name), "Tapehouse") ||
            equals_ignoring_case(trim_blanks(name), "Dirs"))
            name += "x";
        const std::string after = panel_text(random, 12);
        const std::string folder = panel_text(random, 12);
        const std::string extension = panel_text(random, 4);
        // Stays within the range a save accepts; a port outside it would be replaced by 1 and fail
        // the comparison.
        const int port = std::uniform_int_distribution<int>(1, 255)(random);
        const bool filter = random() % 2 == 0;
        SCOPED_TRACE("name [" + name + "] after [" + after + "] folder [" + folder +
                     "] extension [" + extension + "]");

        // These changes raise the flag, so new_format also saves them under the name of the round
        // before.
        settings.set_com_port_text(std::to_string(port));
        settings.set_after_string(after);
        settings.set_default_read_directory(folder);
        settings.set_default_extension(extension);
        settings.set_filter_files(filter);
        store.new_format(name);  // saves, then loads the new format back into the panel
        const std::string trimmed{trim_blanks(name)};
        EXPECT_EQ(store.current_machine_name(), trimmed);
        // The fallback is a character panel_text never produces, so a missing key cannot pass for
        // an empty folder.
        EXPECT_EQ(ini.read_string(trimmed, "DefaultDir", "\x01"), folder);
        // Saved again as loaded, and loaded again: nothing changes any more.
        for (int again = 0; again < 2; ++again) {
            // The first pass checks the load that new_format did itself, the second a further save
            // and load.
            if (again == 1) {
                store.save_machine_format(store.current_machine_name());
                store.load_machine_format(store.current_machine_name());
            }
            EXPECT_EQ(sections_named(trimmed), 1) << read_file(dir.file("dnc.ini"));
            EXPECT_EQ(live.comm_port, port);
            EXPECT_EQ(settings.after_string(), after);
            // The panel shows a folder with its trailing separator.
            EXPECT_EQ(settings.default_read_directory(), with_trailing_separator(folder));
            // Normalising twice gives the same text: "a" is shown as ".a" and stays so after the
            // second save.
            EXPECT_EQ(settings.default_extension(), normalise_extension(extension));
            EXPECT_EQ(settings.filter_files(), filter);
        }
    }
}

}  // namespace
}  // namespace perfora
