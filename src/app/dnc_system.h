#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/editor_text.h"
#include "app/event_loop.h"
#include "app/format_store_host.h"
#include "app/ini_file.h"
#include "app/machine_format.h"
#include "app/machine_format_store.h"
#include "app/operator_surface.h"
#include "app/product_info.h"
#include "app/settings_model.h"
#include "app/system_menu.h"

namespace perfora {

class TDataModule1;

// The system's core as one object: the configuration, the machine formats, the live settings
// and the data module, wired to a front end's operator surface, editor and event loop. The GUI
// and the CLI are two front ends on it. The start-up and shutdown steps are its methods, called
// by the front end in creation order:
//   constructor (the data module), main_form_create, last_form_create, form_show, ...,
//   form_close_query, form_close.
class DncSystem : private FormatStoreHost {
  public:
    DncSystem(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
              EventLoop& loop);
    ~DncSystem() override;
    DncSystem(const DncSystem&) = delete;
    DncSystem& operator=(const DncSystem&) = delete;

    // --- start-up and shutdown ---
    void main_form_create();
    void last_form_create();
    void form_show();
    // True when the window may close.
    bool form_close_query();
    void form_close();

    // The key handler's share of the window menu: true when the code came from the menu.
    bool key_down(int key_code);
    void update_caption();

    // --- status display and dialogs ---
    void show_status(const std::string& text);
    void set_xon_indicator(bool on);
    void update_subprogram_label() override;
    int message_box(const std::string& message, const std::string& detail, int kind);
    void warning_box(const std::string& message);
    // The unsaved-text question; answers No without asking when nothing is unsaved.
    int ask_save_text();

    // --- file browser ---
    std::string current_folder() override { return current_folder_; }
    void set_current_folder(const std::string& folder) override;
    void list_folder(const std::string& folder) override;
    bool window_shown() const { return window_shown_; }

    // What the Save button starts; set by the front end that owns the save dialog.
    std::function<void()> save_button_click;

    const ProductInfo& product() const { return product_; }
    const std::string& user_data_folder() const { return product_.user_data_folder; }
    IniFile& ini() { return ini_; }
    SettingsModel& settings() { return settings_; }
    LiveSettings& live() { return live_; }
    MachineFormatStore& store() { return store_; }
    const SystemMenu& system_menu() const { return system_menu_; }
    TDataModule1& data_module() { return *data_module_; }

  private:
    // FormatStoreHost: the serial port and the directory shortcuts.
    bool comm_active() override;
    bool comm_open() override;
    void comm_close() override;
    void comm_ready() override;
    void reset_transfer() override;
    void show_folder_with_shortcut(const std::string& folder) override;

    void settings_control_changed(SettingsControl control);
    void first_dir_timer();

    OperatorSurface& surface_;
    EditorText& editor_;
    EventLoop& loop_;
    ProductEnvironment environment_;
    ProductInfo product_;
    IniFile ini_;
    SettingsModel settings_;
    LiveSettings live_;
    MachineFormatStore store_;
    SystemMenu system_menu_;
    std::unique_ptr<TDataModule1> data_module_;
    std::string current_folder_ = "/";
    bool window_shown_ = false;
};

// The text a message box shows: the message, CR LF, the detail.
std::string message_box_text(const std::string& message, const std::string& detail);

}  // namespace perfora
