/*
 * Keeps an editable list of named folders, read from and written to an ini section, and steers the
 * file browser through callbacks. Loading fills the grid and then shows the default folder, which
 * sets the dropdown's name by matching the path against the grid. Choosing works the other way,
 * from name to path. Edits pass through the two public fields and touch only memory until a save,
 * which writes the section and loads it again. Changes to the grid, selection or dropdown end in a
 * call to the listeners.
 */
#include "config/directory_shortcuts.h"

#include <algorithm>
#include <filesystem>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "text/path_util.h"
#include "text/text_util.h"

namespace perfora {

// Only a reference to the ini file is kept, so it must outlive this object. The host's list_folder
// must be set, as it is called without a check.
DirectoryShortcuts::DirectoryShortcuts(IniFile& ini, Host host)
    : ini_(ini), host_(std::move(host)) {}

void DirectoryShortcuts::notify() {
    // Iterates over a copy, so a listener may subscribe another one without invalidating the loop;
    // the newcomer is first called at the next notification.
    const auto listeners = listeners_;
    for (const auto& listener : listeners)
        listener();
}

std::vector<std::string> DirectoryShortcuts::list_items() const {
    std::vector<std::string> items;
    for (const auto& row : grid_)
        items.push_back(row.description);
    return items;
}

void DirectoryShortcuts::load_shortcuts(const std::string& default_read_directory) {
    const std::vector<std::string> keys = ini_.key_names(kDirsSection);
    dropdown_.clear();
    grid_.clear();
    selected_row_ = -1;
    for (const auto& key : keys) {
        const std::string value = ini_.read_string(kDirsSection, key, "");
        const std::size_t comma = value.find(',');
        // A value without a comma is no shortcut; a description may be empty.
        if (value.empty() || comma == std::string::npos) continue;
        // Splits at the first comma only, so a path may hold commas: "Jobs,/nc/a,b" gives "Jobs"
        // and "/nc/a,b".
        grid_.push_back({value.substr(0, comma), value.substr(comma + 1)});
    }
    if (!grid_.empty()) {
        double widest = 0;
        for (const auto& row : grid_)
            widest = std::max(widest, host_.measure(row.description) * 1.2);
        // With the default measure of 15 per character, 10 characters give 180, raised to 205.5;
        // 20 give 360; 25 give 450, cut to 402. An empty grid keeps the previous width.
        list_width_ = std::clamp(widest, 205.5, 402.0);
    }
    // Listeners see an empty dropdown here, index -1; the next call names the folder and notifies
    // again, unless the path is empty.
    notify();
    show_folder_with_shortcut(default_read_directory);
}

void DirectoryShortcuts::show_shortcut_name(const std::string& text) {
    dropdown_ = {text};
    notify();
}

void DirectoryShortcuts::show_folder_with_shortcut(const std::string& path) {
    if (path.empty()) return;
    // Folders are matched without regard to case, as the shop's Windows paths were, but listed
    // by their own name: a Linux folder's name is its exact bytes.
    const std::string folder = normalise_path(path, "");
    const std::string key = to_upper_ascii(folder);
    for (const auto& row : grid_) {
        if (to_upper_ascii(normalise_path(row.path, "")) != key) continue;
        show_shortcut_name(row.description);
        std::error_code ec;
        // A shortcut to a folder that is gone still gets its name shown, but the browser stays
        // where it was. The error_code overload reports failure as false instead of throwing.
        if (std::filesystem::is_directory(folder, ec)) host_.list_folder(folder);
        return;
    }
    // Leaves one blank item rather than an empty list, which go_to_chosen_shortcut takes as the
    // default folder.
    show_shortcut_name("");
    host_.list_folder(folder);
}

void DirectoryShortcuts::go_to_chosen_shortcut(const std::string& default_read_directory) {
    if (dropdown_.empty()) return;
    const std::string& name = dropdown_.front();
    if (name.empty()) {
        host_.list_folder(default_read_directory);
        return;
    }
    for (const auto& row : grid_) {
        if (row.description != name) continue;
        host_.list_folder(row.path.empty() ? default_read_directory : row.path);
        return;
    }
}

void DirectoryShortcuts::choose(int item, const std::string& default_read_directory) {
    if (item < 0 || item >= static_cast<int>(grid_.size())) return;
    show_shortcut_name(grid_[static_cast<std::size_t>(item)].description);
    go_to_chosen_shortcut(default_read_directory);
}

void DirectoryShortcuts::select_row(int row) {
    if (row < 0 || row >= static_cast<int>(grid_.size())) return;
    selected_row_ = row;
    description_field = grid_[static_cast<std::size_t>(row)].description;
    path_field = grid_[static_cast<std::size_t>(row)].path;
    notify();
}

bool DirectoryShortcuts::add_row() {
    if (description_field.empty() || path_field.empty()) return false;
    path_field = normalise_path(path_field, "");
    // Rows without a description (a value that began with its comma) go with the next Add.
    std::erase_if(grid_, [](const Shortcut& row) { return row.description.empty(); });
    grid_.push_back({description_field, path_field});
    // Erasing rows may have shifted the indices, so an old selection could point at another row.
    selected_row_ = -1;
    notify();
    return true;
}

void DirectoryShortcuts::edit_row() {
    if (selected_row_ < 0 || selected_row_ >= static_cast<int>(grid_.size())) return;
    // The selection stays, so a further edit or move acts on the same row.
    grid_[static_cast<std::size_t>(selected_row_)] = {description_field, path_field};
    notify();
}

void DirectoryShortcuts::remove_grid_row(int row) {
    if (row < 0 || row >= static_cast<int>(grid_.size())) return;
    grid_.erase(grid_.begin() + row);
    selected_row_ = -1;
    notify();
}

void DirectoryShortcuts::remove_row() {
    // With nothing selected this passes -1, which the range check there ignores.
    remove_grid_row(selected_row_);
}

void DirectoryShortcuts::move_row_up() {
    if (selected_row_ <= 0 || selected_row_ >= static_cast<int>(grid_.size())) return;
    std::swap(grid_[static_cast<std::size_t>(selected_row_)],
              grid_[static_cast<std::size_t>(selected_row_ - 1)]);
    // The selection follows the moved row, so repeated calls carry it on to the top.
    --selected_row_;
    notify();
}

void DirectoryShortcuts::move_row_down() {
    if (selected_row_ < 0 || selected_row_ + 1 >= static_cast<int>(grid_.size())) return;
    std::swap(grid_[static_cast<std::size_t>(selected_row_)],
              grid_[static_cast<std::size_t>(selected_row_ + 1)]);
    ++selected_row_;
    notify();
}

void DirectoryShortcuts::save_shortcuts(const std::string& default_read_directory) {
    {
        // Erased and written again in one write of dnc.ini: a save cut short must never leave
        // the shop with some of its shortcuts, or none.
        IniTransaction save(ini_);
        // Keys are renumbered from Dir0, so after going from three rows to two an old Dir2 would
        // otherwise survive and be loaded again.
        ini_.erase_section(kDirsSection);
        for (std::size_t n = 0; n < grid_.size(); ++n) {
            ini_.write_string(kDirsSection, "Dir" + std::to_string(n),
                              grid_[n].description + "," + grid_[n].path);
        }
        save.commit();
    }
    // Runs after the transaction's scope has closed; it also clears the selection and takes the
    // browser back to the default folder.
    load_shortcuts(default_read_directory);
}

}  // namespace perfora
