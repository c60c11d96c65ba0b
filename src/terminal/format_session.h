#pragma once

#include <functional>
#include <string>

#include "config/directory_shortcuts.h"
#include "config/format_store_host.h"
#include "config/machine_format_store.h"

namespace perfora {

class BrowserSession;
class IniFile;
class OperatorSurface;
class SerialLink;
class SettingsModel;
class TransferEngine;
struct LiveSettings;
struct Overlays;

// The machine formats and the directory shortcuts as the settings panel works them: the
// format store (which applies a format to the port, the transfer and the browser), the
// panel's buttons, the format and shortcut choosers and the shortcuts editor.
class FormatSession : private FormatStoreHost {
  public:
    FormatSession(IniFile& ini, std::string user_data_folder, SettingsModel& settings,
                  LiveSettings& live, OperatorSurface& surface, Overlays& overlays,
                  SerialLink& link, TransferEngine& engine, BrowserSession& folders,
                  std::function<bool()> buttons_enabled);

    MachineFormatStore& store() { return store_; }
    const MachineFormatStore& store() const { return store_; }
    DirectoryShortcuts& shortcuts() { return shortcuts_; }

    void load_shortcuts();
    // The panel has finished sliding; `slid_out` when it ran back out of sight.
    void settings_slide_finished(bool slid_out);
    // A transfer begins: the panel goes away at once, and a pending change is saved first.
    void close_settings();
    void choose_default_folder();
    void create_format(const std::string& name);
    void delete_current_format();
    void choose_machine(int item);
    void reload_machine_format();
    void choose_shortcut(int item);
    void add_shortcut();
    void save_shortcuts();
    void browse_shortcut_folder();
    void update_subprogram_label() override;
    // Called after every switch of the format.
    std::function<void()> on_format_switched;

  private:
    // FormatStoreHost: the serial port, the transfer's reset, the browser's folder and the
    // directory shortcuts.
    bool port_is_open() override;
    bool port_settings_differ() override;
    bool reopen_port() override;
    void close_port() override;
    void report_port_state() override;
    void reset_transfer() override;
    std::string current_folder() override;
    void set_current_folder(const std::string& folder) override;
    void list_folder(const std::string& folder) override;
    void show_folder_with_shortcut(const std::string& folder) override;
    void format_switched() override;

    SettingsModel& settings_;
    OperatorSurface& surface_;
    Overlays& overlays_;
    SerialLink& link_;
    TransferEngine& engine_;
    BrowserSession& folders_;
    std::function<bool()> buttons_enabled_;
    MachineFormatStore store_;
    DirectoryShortcuts shortcuts_;
};

}  // namespace perfora
