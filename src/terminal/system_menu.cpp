/*
 * Builds the list of menu entries from a keyword list and turns the key code of a chosen entry
 * into an action. Each entry is known by its command number, which must be the same in the table,
 * in the switch of key_down and in the range tested before it. The free functions name the help
 * files, put the guide in its place and make the window caption.
 */
#include "terminal/system_menu.h"

#include <algorithm>

#include "text/path_util.h"

namespace perfora {
namespace {

struct MenuRow {
    std::string_view keyword;
    int command;
    std::string_view label;
};

constexpr MenuRow kMenuRows[] = {
    {"about", 1025, "About..."},   {"helpchm", 1026, "Help\tF1"},  {"helpfile", 1032, "Help\tF1"},
    {"helpweb", 1029, "Help\tF1"}, {"font", 1028, "Install Font"}, {"settings", 1030, "Settings"},
    {"journal", 1033, "Journal"},
};

}  // namespace

void SystemMenu::add_system_menu_entries(std::string_view keywords) {
    separator_ = true;
    for (const auto& row : kMenuRows) {
        // The entries follow the order of the table, not of the list. A second call appends again,
        // without looking for entries already there.
        if (keywords.find(row.keyword) != std::string_view::npos) {
            entries_.push_back({row.command, std::string{row.label}});
        }
    }
}

bool SystemMenu::added(int command) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [command](const SystemMenuEntry& e) { return e.command == command; });
}

const std::vector<SystemMenuEntry>& SystemMenu::editor_entries() const {
    // Built once and kept for the whole run, so the returned reference stays valid.
    static const std::vector<SystemMenuEntry> entries = {
        {kGoToLineCommand, "Go to Line\tCtrl+G"},
        {kFindCommand, "Find\tCtrl+F"},
    };
    return entries;
}

bool SystemMenu::key_down(int key_code, SystemMenuAction& action) const {
    action = SystemMenuAction::kNone;
    if (key_code == kGoToLineCommand + kKeyCodeOffset) {
        action = SystemMenuAction::kGoToLine;
        return true;
    }
    if (key_code == kFindCommand + kKeyCodeOffset) {
        action = SystemMenuAction::kFind;
        return true;
    }
    // The window's commands 1025 to 1034 arrive as key codes 11024 to 11033; other codes go back
    // to the normal key handling.
    if (key_code < 1025 + kKeyCodeOffset || key_code > 1034 + kKeyCodeOffset) return false;
    const int command = key_code - kKeyCodeOffset;
    // A code in the range whose entry was not added is still taken, with no action, so it does not
    // reach the editor as a key.
    if (!added(command)) return true;
    switch (command) {
        case 1025:
            action = SystemMenuAction::kShowAbout;
            break;
        case 1026:
            action = SystemMenuAction::kOpenCompiledHelp;
            break;
        case 1032:
            action = SystemMenuAction::kOpenHtmlHelp;
            break;
        case 1033:
            action = SystemMenuAction::kShowJournal;
            break;
        default:
            break;  // web help, font and settings have no action
    }
    return true;
}

std::string compiled_help_path(const std::string& user_data_folder) {
    return user_data_folder + "PerforaMobile" + ".chm";
}

std::string html_help_path(const std::string& user_data_folder) {
    return user_data_folder + "PerforaMobile" + ".htm";
}

bool provide_help_guide(const std::filesystem::path& program_path,
                        const std::string& user_data_folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = html_help_path(user_data_folder);
    // A guide already there is kept as it is, even when the shipped one differs.
    if (fs::is_regular_file(target, error)) return true;
    const fs::path folder = program_path.parent_path();
    for (const fs::path& source : {folder / ".." / "share" / "perfora" / "PerforaMobile.htm",
                                   folder / "share" / "perfora" / "PerforaMobile.htm"}) {
        if (!fs::is_regular_file(source, error)) continue;
        // Copied under another name and renamed: a Help tapped meanwhile never reads half a page.
        const fs::path part = target.string() + ".part";
        if (fs::copy_file(source, part, fs::copy_options::overwrite_existing, error)) {
            fs::rename(part, target, error);
            if (!error) return true;
        }
        // Reached when the copy or the rename failed: the partial file is removed before the next
        // source is tried.
        fs::remove(part, error);
    }
    return fs::is_regular_file(target, error);
}

std::string window_caption(const std::string& current_folder) {
    const std::string folder = with_trailing_separator(current_folder);
    // The separator is added first, so an empty result of that step and the root are told apart by
    // this one comparison.
    if (folder == std::string(1, kPathSeparator)) return "Perfora Mobile";
    return "Perfora Mobile " + folder;
}

}  // namespace perfora
