// The main window's side of the first start and of New from Preset: the guide and the box over
// the window down to the button bar, the demo set up and its emulator started from the window.
#include <QPushButton>

#include "config/control_presets.h"
#include "serial/port_mapping.h"
#include "terminal/demo_setup.h"
#include "ui/demo_machine.h"
#include "ui/first_start_guide.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/preset_box.h"
#include "ui/preset_list.h"
#include "ui/widget_text.h"

namespace perfora {

void MainWindow::build_first_start() {
    const std::filesystem::path program = terminal_->product_environment().program_path;
    presets_file = find_control_presets_file(program);
    demo_folder = find_demo_folder(program);
    emulator_program = find_emulator(program);
    demo_machine_ = new DemoMachine(this);

    const auto bar_top = [this] { return button_bar_->mapTo(this, QPoint(0, 0)).y(); };
    first_start_guide_ = new FirstStartGuide(this);
    first_start_guide_->bottom_edge = bar_top;
    first_start_guide_->choose_folder = [this] { return select_folder(); };
    first_start_guide_->on_step = [this] { close_keyboard(); };
    first_start_guide_->on_emulator = [this] { try_the_emulator(); };
    // Without the guide's format, the window opens what it would have opened: "Default".
    first_start_guide_->on_skip = [this] { terminal_->apply_last_format(); };
    first_start_guide_->on_make_format = [this](const ControlPreset& preset,
                                                const std::string& port, const std::string& name,
                                                const std::string& folder) {
        close_keyboard();
        if (terminal_->make_format_from_preset(name, preset, port, folder)) return true;
        first_start_guide_->show_problem("A format called " + qs(name) +
                                         " exists already: give another name.");
        return false;
    };

    preset_box_ = new PresetBox(this);
    preset_box_->bottom_edge = bar_top;
    preset_box_->on_create = [this](const ControlPreset& preset, const std::string& name) {
        close_keyboard();
        SettingsModel& settings = terminal_->settings();
        // Pending changes of the current format are saved with the new one (new_format's rule).
        return terminal_->make_format_from_preset(name, preset, settings.com_port_text(),
                                                  settings.default_read_directory());
    };
}

void MainWindow::show_first_start_guide() {
    close_keyboard();
    first_start_guide_->open(read_control_presets(presets_file), device_folders);
}

void MainWindow::show_preset_box() {
    if (!terminal_->transfers().buttons_enabled()) return;
    close_keyboard();
    const SettingsModel& settings = terminal_->settings();
    const std::string number = settings.com_port_text();
    const std::string address = settings.com_port_address(number);
    preset_box_->open(read_control_presets(presets_file),
                      "on Comm " + qs(number) + (address.empty() ? "" : " (" + qs(address) + ")"));
}

void MainWindow::start_demo_machine_if_needed(std::function<void()> then) {
    const std::string last = terminal_->ini().read_string(kTapehouseSection, "LastMachine",
                                                          kDefaultFormatName);
    const int port = terminal_->ini().read_integer(last, "CommPort", 1);
    if (!is_demo_line(port_device_path(port, terminal_->ini()), terminal_->user_data_folder()) ||
        demo_machine_->running()) {
        then();
        return;
    }
    QStringList arguments;
    for (const std::string& argument : demo_emulator_arguments(terminal_->user_data_folder()))
        arguments << qs(argument);
    // A failure is seen when the port does not open: the status says so, as for any line.
    demo_machine_->start(QString::fromStdString(emulator_program.string()), arguments,
                         [then](bool, const QString&) { then(); });
}

void MainWindow::try_the_emulator() {
    std::string problem;
    if (!terminal_->set_up_demo(demo_folder, problem)) {
        first_start_guide_->show_problem(qs(problem));
        return;
    }
    first_start_guide_->show_problem("Starting the machine emulator...");
    QStringList arguments;
    for (const std::string& argument : demo_emulator_arguments(terminal_->user_data_folder()))
        arguments << qs(argument);
    demo_machine_->start(
        QString::fromStdString(emulator_program.string()), arguments,
        [this](bool ready, const QString& why) {
            if (!ready) {
                first_start_guide_->show_problem(why);
                return;
            }
            first_start_guide_->hide();
            terminal_->apply_last_format();
            // A program in the editor, so that Send is the one tap left.
            const std::string folder = terminal_->settings().default_read_directory();
            const std::string program = folder + "O1001.nc";
            if (std::filesystem::is_regular_file(program))
                terminal_->files().load_program(program);
        });
}

}  // namespace perfora
