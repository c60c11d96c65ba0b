// A save killed at any point leaves the old file or the new one, never a mix, and the next
// start clears away the temporary file it left. A child process runs the real saves in a loop
// on the test's data folder and is killed after a random short time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "support/special_files.h"
#include "support/terminal_fixture.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace perfora {
namespace {

using testing::folder_names;
using testing::read_file;
using testing::write_file;

constexpr int kRounds = 50;

class SaveKillTest : public testing::TerminalFixture {
  protected:
    SaveKillTest() { write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n"); }

    struct Outcome {
        std::string content;              // of the file, right after the kill
        std::vector<std::string> names;   // of the data folder, right after the kill
        std::vector<std::string> names_after_start;
    };

    // Runs `save` over and over in a child process, kills it after a random time of up to
    // `longest`, and then starts the terminal again as the operator would, later.
    Outcome kill_during(const std::function<void()>& save, const std::string& file,
                        std::chrono::microseconds longest) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                for (;;)
                    save();
            } catch (...) {
            }
            ::_exit(3);  // a save that failed: the parent sees no kill
        }
        EXPECT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, longest.count())(random_)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child ended by itself";

        Outcome outcome;
        outcome.content = read_file(dir.file(file));
        outcome.names = folder_names(dir.path());
        // The next start comes later than any save could still be going on.
        for (const auto& name : outcome.names) {
            if (name != "dnc.ini" && name != "prog.nc")
                testing::set_modified_ago(dir.file(name),
                                          kStaleTemporaryFileAge + std::chrono::seconds(5));
        }
        start();
        outcome.names_after_start = folder_names(dir.path());
        return outcome;
    }

    std::mt19937 random_{4711};
};

TEST_F(SaveKillTest, aProgramSaveKilledAnywhereLeavesTheOldOrTheNewProgram) {
    std::string long_program;
    for (int n = 1; n <= 60000; ++n)
        long_program += "N" + std::to_string(n) + " G1 X" + std::to_string(n % 500) + "\r\n";
    TextBuffer first;
    first.set_text(long_program);
    TextBuffer second;
    second.set_text("%\r\nO2000\r\nM30\r\n%");
    const std::string path = dir.file("prog.nc").string();
    second.save_file(path);
    const std::string second_bytes = read_file(path);
    first.save_file(path);
    const std::string first_bytes = read_file(path);
    ASSERT_NE(first_bytes, second_bytes);

    int killed_mid_save = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Outcome outcome = kill_during(
            [&] {
                second.save_file(path);
                first.save_file(path);
            },
            "prog.nc", std::chrono::milliseconds(20));
        ASSERT_TRUE(outcome.content == first_bytes || outcome.content == second_bytes)
            << "a mixed program of " << outcome.content.size() << " bytes";
        killed_mid_save += outcome.names.size() > 2 ? 1 : 0;
        ASSERT_EQ(outcome.names_after_start, (std::vector<std::string>{"dnc.ini", "prog.nc"}));
    }
    // The kills did land inside saves, so the start-up really had something to clear away.
    EXPECT_GT(killed_mid_save, 0);
}

TEST_F(SaveKillTest, aSettingsSaveKilledAnywhereLeavesTheOldOrTheNewSettings) {
    start();
    struct Panel {
        std::string port, wait, folder, extension, after;
        bool flag;
        std::vector<Shortcut> shortcuts;
    };
    const Panel panels[] = {
        {"2", "0", "/nc/mill/", ".nc", "M30", false,
         {{"Mill", "/nc/mill/"}, {"Lathe", "/nc/lathe/"}, {"Old", "/nc/old/"}}},
        {"7", "15", "/srv/programs/", ".tap", " <13><10> ", true,
         {{"Router", "/srv/router/"}, {"Op 10", "/srv/op10/"}, {"Op 20", "/srv/op20/"},
          {"Probe", "/srv/probe/"}, {"Archive", "/srv/archive/"}}},
    };
    // Always on the terminal of the latest start.
    const auto save_format = [this](const Panel& panel) {
        Terminal& s = *terminal;
        SettingsModel& settings = s.settings();
        settings.set_com_port_text(panel.port);
        settings.set_punch_wait_text(panel.wait);
        settings.set_default_read_directory(panel.folder);
        settings.set_default_extension(panel.extension);
        settings.set_after_string(panel.after);
        for (const auto set : {&SettingsModel::set_wait_for_signal, &SettingsModel::set_select_start,
                               &SettingsModel::set_filter_files, &SettingsModel::set_mazatrol,
                               &SettingsModel::set_after_receive_timer,
                               &SettingsModel::set_strip_blank_lines,
                               &SettingsModel::set_auto_keyboard, &SettingsModel::set_data_bits8,
                               &SettingsModel::set_stop_bits1, &SettingsModel::set_even_parity,
                               &SettingsModel::set_handshake_cts})
            (settings.*set)(panel.flag);
        s.formats().store().save_machine_format("Mill");
    };
    const auto save_shortcuts = [this](const Panel& panel) {
        DirectoryShortcuts& shortcuts = terminal->formats().shortcuts();
        while (!shortcuts.grid().empty())
            shortcuts.remove_grid_row(0);
        for (const auto& row : panel.shortcuts) {
            shortcuts.description_field = row.description;
            shortcuts.path_field = row.path;
            shortcuts.add_row();
        }
        shortcuts.save_shortcuts("");
    };
    // One turn of the loop: four saves, each of them one whole state of the file.
    const std::vector<std::function<void()>> turn = {
        [&] { save_format(panels[1]); }, [&] { save_shortcuts(panels[1]); },
        [&] { save_format(panels[0]); }, [&] { save_shortcuts(panels[0]); }};
    std::set<std::string> states;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& save : turn) {
            save();
            if (pass == 1) states.insert(read_file(dir.file("dnc.ini")));
        }
    }
    ASSERT_EQ(states.size(), 4u);

    int killed_mid_save = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Outcome outcome = kill_during(
            [&] {
                for (const auto& save : turn)
                    save();
            },
            "dnc.ini", std::chrono::milliseconds(25));
        ASSERT_TRUE(states.contains(outcome.content)) << "a mixed dnc.ini:\n" << outcome.content;
        killed_mid_save += outcome.names.size() > 1 ? 1 : 0;
        ASSERT_EQ(outcome.names_after_start, std::vector<std::string>{"dnc.ini"});
    }
    EXPECT_GT(killed_mid_save, 0);
}

}  // namespace
}  // namespace perfora
