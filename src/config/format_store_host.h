#pragma once

#include <string>

namespace perfora {

// What the machine format store needs from the rest of the system when it applies a format:
// the serial port (opened with the live settings), the transfer engine's reset, the file
// browser's current folder, the directory shortcuts and the main window's subprogram label.
class FormatStoreHost {
  public:
    virtual ~FormatStoreHost() = default;

    virtual bool port_is_open() = 0;
    // True when the open port's line settings are not those of the live settings.
    virtual bool port_settings_differ() = 0;
    // Reopens the port with the live settings and carries out a pending transfer action.
    virtual bool reopen_port() = 0;
    virtual void close_port() = 0;
    // Shows the port's state on the status line.
    virtual void report_port_state() = 0;
    // What the Reset button does to the transfer state.
    virtual void reset_transfer() = 0;

    virtual std::string current_folder() = 0;
    virtual void set_current_folder(const std::string& folder) = 0;
    virtual void list_folder(const std::string& folder) = 0;
    // Lists a folder in the browser and names its directory shortcut in the dropdown.
    virtual void show_folder_with_shortcut(const std::string& folder) = 0;

    virtual void update_subprogram_label() = 0;
    // Another format is the current one now (or the same one loaded again): what belongs to
    // one format follows.
    virtual void format_switched() {}
};

}  // namespace perfora
