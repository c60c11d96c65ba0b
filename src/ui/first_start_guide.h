#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/control_presets.h"
#include "serial/system_ports.h"
#include "ui/bar_overlay.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace perfora {

class PresetList;

// The first start, with no settings yet: three short steps to a machine format (the control,
// from the presets; the port, from the devices this computer has or a device server's
// address; the programs folder and the format's name), or the built-in machine emulator to
// try the program on at once. Each step fits the 768 x 480 panel with the button bar below.
class FirstStartGuide : public BarOverlay {
    Q_OBJECT
  public:
    enum Step { kControl = 0, kPort = 1, kFolder = 2 };

    explicit FirstStartGuide(QWidget* parent);

    // Shows the first step with these presets and the ports found in `folders`.
    void open(std::vector<ControlPreset> presets, const DeviceFolders& folders);
    void go_to(Step step);
    Step step() const;
    // The ports listed again from the folders last given.
    void list_ports();
    // Scrolls the step until `field` is in sight (the keyboard took the room below it).
    void keep_in_view(QWidget* field);
    // Says what stops the step going on, under its buttons.
    void show_problem(const QString& text);

    // The emulator chosen: the window sets the demo up and starts it.
    std::function<void()> on_emulator;
    // Another step is shown: the field the keyboard typed into is gone.
    std::function<void()> on_step;
    // Skip: the guide goes, and the window goes on without a format made.
    std::function<void()> on_skip;
    // The format asked for; false keeps the guide open (the problem is shown by the callee).
    std::function<bool(const ControlPreset& preset, const std::string& port,
                       const std::string& name, const std::string& folder)>
        on_make_format;
    // The programs folder's button: a folder, or empty when none was chosen.
    std::function<std::string()> choose_folder;

    PresetList* presets() const { return presets_; }
    QListWidget* port_list() const { return port_list_; }
    QLineEdit* server_edit() const { return server_edit_; }
    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* folder_edit() const { return folder_edit_; }
    QPushButton* button(const char* name) const;
    QLabel* problem_label() const;
    // The port picked or typed; empty when neither.
    std::string chosen_port() const;

  private:
    QWidget* build_control_step();
    QWidget* build_port_step();
    QWidget* build_folder_step();
    void make_format();

    DeviceFolders folders_;
    std::vector<SystemPort> ports_;
    QStackedWidget* steps_ = nullptr;
    PresetList* presets_ = nullptr;
    QListWidget* port_list_ = nullptr;
    QLineEdit* server_edit_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QToolButton* folder_button_ = nullptr;
    QLabel* summary_ = nullptr;
    std::vector<QLabel*> problems_;
};

}  // namespace perfora
