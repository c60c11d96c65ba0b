/*
 * Stands in for the port, the browser and the shortcuts with flags and a folder that a test sets
 * beforehand. Actions append to calls, while the queries and set_current_folder leave no entry, so
 * a test can check the order of the actions alone.
 */
#pragma once

#include <string>
#include <vector>

#include "config/format_store_host.h"
#include "text/path_util.h"

namespace perfora::testing {

// Records what the format store asks of the port, the browser and the shortcuts, as one
// ordered list of calls ("reopen_port", "list_folder /nc/", ...).
class RecordingFormatHost : public FormatStoreHost {
  public:
    bool port_is_open() override { return port_open; }
    // A closed port reports no difference, whatever settings_differ holds.
    bool port_settings_differ() override { return port_open && settings_differ; }
    // The outcome comes from open_succeeds, so a failed reopen leaves a port closed that was open
    // before.
    bool reopen_port() override {
        calls.push_back("reopen_port");
        port_open = open_succeeds;
        return port_open;
    }
    void close_port() override {
        calls.push_back("close_port");
        port_open = false;
    }
    void report_port_state() override { calls.push_back("report_port_state"); }
    void reset_transfer() override { calls.push_back("reset_transfer"); }
    std::string current_folder() override { return folder; }
    void set_current_folder(const std::string& path) override {
        folder = with_trailing_separator(path);
    }
    // The folder is set first, so the entry carries the trailing separator.
    void list_folder(const std::string& path) override {
        set_current_folder(path);
        calls.push_back("list_folder " + folder);
    }
    void show_folder_with_shortcut(const std::string& path) override {
        calls.push_back("show_folder_with_shortcut " + path);
    }
    void update_subprogram_label() override { calls.push_back("update_subprogram_label"); }

    bool port_open = false;
    bool settings_differ = false;
    bool open_succeeds = true;
    std::string folder = "/";
    std::vector<std::string> calls;
};

}  // namespace perfora::testing
