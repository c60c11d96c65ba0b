#pragma once

#include <functional>
#include <string>
#include <vector>

namespace perfora {

class IniFile;

struct Shortcut {
    std::string description;
    std::string path;
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Named folders the operator picks from the dropdown above the file list instead of stepping
// through the folder tree, stored for all formats in the "Dirs" section of dnc.ini as
// Dir0=description,path ... They live in three places filled together: the editor's grid, the
// popup list under the dropdown, and the dropdown's one item.
class DirectoryShortcuts {
  public:
    // How the shortcuts reach the browser and measure text for the popup list.
    struct Host {
        std::function<void(const std::string& folder)> list_folder;
        std::function<double(const std::string& text)> measure = [](const std::string& t) {
            return 15.0 * static_cast<double>(t.size());
        };
    };

    DirectoryShortcuts(IniFile& ini, Host host);

    void subscribe(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    // Tells the views that the fields or the grid changed from outside.
    void changed() { notify(); }

    // Reads the section into the grid and the popup list, then shows the default folder of
    // the current format with its shortcut.
    void load_shortcuts(const std::string& default_read_directory);
    // Lists a folder in the browser and names its shortcut in the dropdown.
    void show_folder_with_shortcut(const std::string& path);
    void show_shortcut_name(const std::string& text);
    // Lists the folder of the shortcut the dropdown names.
    void go_to_chosen_shortcut(const std::string& default_read_directory);
    // choose_shortcut: the item's name into the dropdown, then go there.
    void choose(int item, const std::string& default_read_directory);

    // --- the editor overlay's grid ---
    const std::vector<Shortcut>& grid() const { return grid_; }
    int selected_row() const { return selected_row_; }
    void select_row(int row);
    // Add needs both fields; false when one is empty (the caller says "Need Description and
    // Path").
    bool add_row();
    void edit_row();
    void remove_row();
    void remove_grid_row(int row);
    void move_row_up();
    void move_row_down();
    // Writes the grid as the section, in one write of dnc.ini, then loads everything again.
    void save_shortcuts(const std::string& default_read_directory);

    // The two fields below the grid.
    std::string description_field;
    std::string path_field;

    // ShortcutListView and ShortcutDropdown.
    std::vector<std::string> list_items() const;
    double list_width() const { return list_width_; }
    const std::vector<std::string>& dropdown_items() const { return dropdown_; }
    int dropdown_index() const { return dropdown_.empty() ? -1 : 0; }

  private:
    void notify();

    IniFile& ini_;
    Host host_;
    std::vector<Shortcut> grid_;
    int selected_row_ = -1;
    std::vector<std::string> dropdown_;
    double list_width_ = 205.5;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace perfora
