#pragma once

#include <string>
#include <vector>

#include "config/format_store_host.h"
#include "text/path_util.h"

namespace perfora::testing {

// Records what the format store asks of the port, the browser and the shortcuts, as one
// ordered list of calls ("comm_open", "list_folder /nc/", ...).
class RecordingFormatHost : public FormatStoreHost {
  public:
    bool comm_active() override { return port_open; }
    bool comm_open() override {
        calls.push_back("comm_open");
        port_open = open_succeeds;
        return port_open;
    }
    void comm_close() override {
        calls.push_back("comm_close");
        port_open = false;
    }
    void comm_ready() override { calls.push_back("comm_ready"); }
    void reset_transfer() override { calls.push_back("reset_transfer"); }
    std::string current_folder() override { return folder; }
    void set_current_folder(const std::string& path) override {
        folder = with_trailing_separator(path);
    }
    void list_folder(const std::string& path) override {
        set_current_folder(path);
        calls.push_back("list_folder " + folder);
    }
    void show_folder_with_shortcut(const std::string& path) override {
        calls.push_back("show_folder_with_shortcut " + path);
    }
    void update_subprogram_label() override { calls.push_back("update_subprogram_label"); }

    bool port_open = false;
    bool open_succeeds = true;
    std::string folder = "/";
    std::vector<std::string> calls;
};

}  // namespace perfora::testing
