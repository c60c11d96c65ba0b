#pragma once

#include <functional>
#include <string>
#include <vector>

namespace perfora {

// The overlay boxes that lie over the main window, shown one at a time, and the fields the
// file operations read from them. The window only draws this state.
struct Overlays {
    bool save_visible = false;         // SaveLayout
    bool delete_visible = false;       // DeleteFileLayout
    bool new_machine_visible = false;  // NewMachineLayout
    bool shortcuts_visible = false;    // ShortcutsLayout

    std::string save_title = "Save As:";        // Label14
    std::string folder_label = "Folder:";       // FolderLabel: the current folder, display form
    std::string save_filename;                  // SaveFilenameEdit
    std::string delete_filename_label = "---";  // DeleteFilenameLabel: a path, display form

    void subscribe(std::function<void()> listener) { listeners.push_back(std::move(listener)); }
    void changed() const {
        const auto copy = listeners;
        for (const auto& listener : copy)
            listener();
    }

    std::vector<std::function<void()>> listeners;
};

}  // namespace perfora
