#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "serial/serial_port.h"
#include "serial/system_ports.h"
#include "terminal/terminal.h"
#include "text/program_text.h"
#include "terminal/operator_surface.h"

class QComboBox;
class QListWidget;
class QPropertyAnimation;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace perfora {

class HelpView;
class DemoMachine;
class FirstStartGuide;
class PresetBox;

class DropdownBox;
class FileListModel;
class SettingsWindow;
class KeyboardWindow;
class ShortcutsEditor;
class FileListView;
class NcEditor;
class FindBar;
class RestartWindow;
class ResumeWindow;
class ChangesWindow;
class LargeProgram;
class LargeProgramView;

// The main window: the file browser on the left; the header with the machine dropdown, the
// window menu, the status line and the XON lamp; the editor; the button bar at the bottom; and
// the overlay boxes. It is the GUI's operator surface: the core composes every text and holds
// every state, the window shows it and hands the operator's touches to the core.
class MainWindow : public QWidget, public OperatorSurface {
    Q_OBJECT
  public:
    // Makes the window's serial port; it is handed the resolver from port numbers to device
    // paths (the PortN keys of dnc.ini). The program uses the real port, tests a fake.
    using DeviceResolver = std::function<std::string(int port_number)>;
    using PortFactory = std::function<std::unique_ptr<SerialPort>(DeviceResolver resolver)>;
    static std::unique_ptr<SerialPort> make_real_port(DeviceResolver resolver);

    MainWindow(ProductEnvironment environment, EventLoop& loop,
               PortFactory make_port = &MainWindow::make_real_port, QWidget* parent = nullptr);
    ~MainWindow() override;

    Terminal& terminal() { return *terminal_; }
    NcEditor& editor() { return *editor_; }

    // Shown by the window menu's "About..." entry.
    std::function<void()> show_about;
    std::function<void()> show_journal_view;

    // OperatorSurface
    void display_status(const std::string& text, StatusMeaning meaning) override;
    void display_xon_indicator(bool on) override;
    void set_subprogram_label(const std::string& text) override;
    void set_transfer_buttons_enabled(bool enabled) override;
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_message(const std::string& text) override;
    bool ask_abort(const std::string& text) override;
    void shell_open(const std::string& file, const std::string& parameter) override;
    std::string select_folder() override;
    void set_caption(const std::string& caption) override;
    void display_short_filename(const std::string& name) override;
    void set_clipboard_text(const std::string& text) override;
    void open_document(const std::string& target) override;
    void show_about_box() override;
    void show_journal() override;
    void size_button_bar() override;
    void display_resume_button(bool visible) override;
    void show_resume_choice(const StopRecord& stop) override;
    void focus_save_filename() override;
    void display_progress(const std::string& text) override;
    void display_port_problem(const std::string& reason) override;
    void close_settings() override;
    bool close_settings_now() override;
    void show_keyboard_for_save_name() override;
    void close_keyboard() override;
    void open_find_bar(FindBarField field) override;

    // A program too big for the editor takes the editor's place, read-only (nullptr: the editor
    // again). The window keeps no hold on the program once it is given another or nullptr.
    void show_large_program(LargeProgram* program) override;
    LargeProgramView* large_program_view() const { return large_program_view_; }

    // The on-screen keyboard, created after this window: it learns the fields it types into.
    void attach_keyboard(KeyboardWindow* keyboard);
    KeyboardWindow* keyboard() const { return keyboard_; }
    // A tap into one of the text fields the keyboard serves, by its target code.
    void field_tapped(int target);
    void shortcut_description_tapped();
    // The keyboard for the editor; the button bar makes room for it.
    void show_editor_keyboard();

    // The settings panel (the gear), its Save, and what its slide-out does.
    void toggle_settings();
    void end_settings();
    void settings_slide_finished();
    bool settings_in_view() const;
    // The popup lists under the two dropdowns.
    void show_machine_list();
    void show_shortcut_list();
    void set_machine_list_count();
    void edit_shortcuts();

    // The window menu dispatches its entries as key codes, as the Windows system menu did.
    void menu_key(int key_code);

    // For tests and the screenshots: the widgets by their design names.
    QLabel* status_label() const { return status_label_; }
    QLabel* xon_led() const { return xon_led_; }
    QLabel* progress_label() const { return progress_label_; }
    QComboBox* machine_dropdown() const;
    QToolButton* menu_button() const { return menu_button_; }
    FileListView* files_list_view() const { return files_list_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QPushButton* button(const char* name) const;
    QFrame* save_layout() const { return save_layout_; }
    QFrame* delete_layout() const { return delete_layout_; }
    QLineEdit* save_filename_edit() const { return save_filename_edit_; }
    QLabel* delete_filename_label() const { return delete_filename_label_; }
    QFrame* button_bar() const { return button_bar_; }
    SettingsWindow* settings_window() const { return settings_window_; }
    QPropertyAnimation* settings_animation() const { return settings_animation_; }
    QListWidget* machine_list_view() const { return machine_list_view_; }
    QListWidget* shortcut_list_view() const { return shortcut_list_view_; }
    DropdownBox* shortcut_dropdown() const { return shortcut_dropdown_; }
    QFrame* new_machine_layout() const { return new_machine_layout_; }
    QLineEdit* new_machine_name() const { return new_machine_name_; }
    ShortcutsEditor* shortcuts_layout() const { return shortcuts_layout_; }
    QToolButton* settings_button() const { return settings_button_; }
    QToolButton* edit_button() const { return edit_button_; }
    FindBar* find_bar() const { return find_bar_; }
    // Restart at a tool change, from the window menu.
    RestartWindow* restart_window() const { return restart_window_; }
    // Resume's question: which line to send from.
    ResumeWindow* resume_window() const { return resume_window_; }
    // What changed between two revisions of the program selected in the browser, or else of
    // the one loaded: from the window menu's "Changes", offered while it has revisions.
    ChangesWindow* changes_window() const { return changes_window_; }
    std::string changes_program() const;
    void show_changes();

    // The first start and New from Preset (main_window_first_start.cpp).
    // The guide to a first machine format, or to the built-in emulator.
    void show_first_start_guide();
    // New from Preset, on the port the settings panel shows.
    void show_preset_box();
    // The emulator started first when the format used last is on the demo's line; `then`
    // runs once it is on the line, or has failed (then the port says why), or at once.
    void start_demo_machine_if_needed(std::function<void()> then);
    // The guide's "Try it with the built-in machine emulator".
    void try_the_emulator();
    FirstStartGuide* first_start_guide() const { return first_start_guide_; }
    PresetBox* preset_box() const { return preset_box_; }
    DemoMachine* demo_machine() const { return demo_machine_; }
    // Where the window finds the system's serial devices, the presets, the demo and the
    // emulator: beside the program, unless a test points them at its own.
    DeviceFolders device_folders;
    std::filesystem::path presets_file;
    std::filesystem::path demo_folder;
    std::filesystem::path emulator_program;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void create_widgets();
    void first_show();
    void lay_out();
    void build_left_panel(QWidget* parent);
    void build_header(QWidget* parent);
    void build_button_bar(QWidget* parent);
    void build_overlays();
    void build_menu();
    void build_find_bar();
    // The large program's own line or find field, focused; nullptr when none is shown.
    QLineEdit* focus_large_program_field(FindBarField field);
    // The restart list and box, and their share of the on-screen keyboard
    // (main_window_restart.cpp).
    void build_restart_window();
    // Resume's question over the window, above the button bar (main_window_resume.cpp).
    void build_resume_window();
    void build_first_start();
    // The changes between revisions over the window, above the button bar
    // (main_window_changes.cpp).
    void build_changes_window();
    void refresh_machine_dropdown();
    void refresh_popups();
    void build_settings_panel();
    void build_popups();
    void build_new_machine_layout();
    void build_shortcuts_layout();
    void run_settings_animation(bool inverted);
    void refresh_overlays();
    void park_settings_panel();
    // Lays the buttons out from the bottom right, wrapping upwards; the rows they took.
    int flow_buttons();
    void restore_bar_height();
    // Resume, while a stop line is kept and no transfer runs.
    void show_resume_button();
    // The bar's height; the settings panel ends on the bar, so that Reset is never under it.
    void set_bar_height(int height);
    int settings_panel_height() const;
    bool keyboard_shown() const;
    // The keyboard came up or went away: the bar stands on it, and the box whose field it
    // serves rises above it.
    void keyboard_shown_or_hidden();
    void place_overlays();
    // Lays the header's status, file name and progress out for their texts and its width.
    void lay_out_header();

    KeyboardWindow* keyboard_ = nullptr;
    std::map<QObject*, int> keyboard_fields_;  // a field's widget and its target code

    std::unique_ptr<SerialPort> port_;
    // The editor as the core sees it: the editor widget, or a large program read from its file.
    std::unique_ptr<ProgramText> program_text_;
    std::unique_ptr<Terminal> terminal_;
    bool shown_once_ = false;
    double bar_height_ = 60;

    QFrame* left_panel_ = nullptr;
    FileListView* files_list_ = nullptr;
    FileListModel* files_model_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QPushButton* clear_filter_button_ = nullptr;
    QFrame* header_ = nullptr;
    DropdownBox* machine_dropdown_ = nullptr;
    DropdownBox* shortcut_dropdown_ = nullptr;
    QToolButton* settings_button_ = nullptr;
    QToolButton* edit_button_ = nullptr;
    QListWidget* machine_list_view_ = nullptr;
    QListWidget* shortcut_list_view_ = nullptr;
    QPropertyAnimation* settings_animation_ = nullptr;
    bool animation_inverted_ = false;
    QFrame* new_machine_layout_ = nullptr;
    QLineEdit* new_machine_name_ = nullptr;
    ShortcutsEditor* shortcuts_layout_ = nullptr;
    QToolButton* menu_button_ = nullptr;
    RestartWindow* restart_window_ = nullptr;
    ResumeWindow* resume_window_ = nullptr;
    FirstStartGuide* first_start_guide_ = nullptr;
    PresetBox* preset_box_ = nullptr;
    DemoMachine* demo_machine_ = nullptr;
    ChangesWindow* changes_window_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* xon_led_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* short_filename_display_ = nullptr;
    // The texts as the core gave them; the labels may show them smaller or shortened.
    QString status_text_;
    bool status_bold_ = false;
    HelpView* help_view_ = nullptr;
    QString file_name_text_;
    QString progress_text_;
    // Once a progress text needed a line of its own, the line stays until the progress
    // ends, so that the editor does not jump with every hold of the machine.
    bool progress_own_line_ = false;
    QLabel* subprogram_label_ = nullptr;
    NcEditor* editor_ = nullptr;
    FindBar* find_bar_ = nullptr;
    LargeProgramView* large_program_view_ = nullptr;
    QFrame* button_bar_ = nullptr;
    // Right to left: Reset, Send, Receive, Save, Clear, and Resume while a stop line is kept.
    std::vector<QPushButton*> bar_buttons_;
    bool resume_offered_ = false;  // the core offers Resume: a stop line is kept
    SettingsWindow* settings_window_ = nullptr;

    QFrame* save_layout_ = nullptr;
    QLabel* save_title_ = nullptr;
    QLabel* folder_label_ = nullptr;
    QLineEdit* save_filename_edit_ = nullptr;
    QFrame* delete_layout_ = nullptr;
    QLabel* delete_filename_label_ = nullptr;
};

}  // namespace perfora
