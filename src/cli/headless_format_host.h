#pragma once

#include <string>

#include "config/format_store_host.h"

namespace perfora {

// The format store's host for commands that only read or write dnc.ini: no port is opened and
// no folder is listed; the current folder is remembered so a load can report it.
class HeadlessFormatHost : public FormatStoreHost {
  public:
    bool port_is_open() override { return false; }
    bool port_settings_differ() override { return false; }
    bool reopen_port() override { return false; }
    void close_port() override {}
    void report_port_state() override {}
    void reset_transfer() override {}
    std::string current_folder() override { return folder_; }
    void set_current_folder(const std::string& folder) override;
    void list_folder(const std::string& folder) override { set_current_folder(folder); }
    void show_folder_with_shortcut(const std::string&) override {}
    void update_subprogram_label() override {}

  private:
    std::string folder_ = "/";
};

}  // namespace perfora
