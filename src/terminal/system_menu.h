#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// The window menu's own entries. Outside Windows there is no system menu, so a menu button in
// the header carries them; it dispatches through the same command numbers and key codes.
struct SystemMenuEntry {
    int command;
    std::string label;
};

enum class SystemMenuAction {
    kNone,
    kShowAbout,
    kOpenCompiledHelp,
    kOpenHtmlHelp,
    kGoToLine,
    kFind,
    kShowJournal,
};

class SystemMenu {
  public:
    // A chosen entry reaches the key handler as its command number plus this offset.
    static constexpr int kKeyCodeOffset = 9999;

    // Appends the entries whose keyword occurs anywhere in the comma-separated list (about,
    // helpchm, helpfile, helpweb, font, settings, journal), after a separator.
    void add_system_menu_entries(std::string_view keywords);

    bool has_separator() const { return separator_; }
    const std::vector<SystemMenuEntry>& entries() const { return entries_; }

    // The editor's own entries, "Go to Line" and "Find", shown above the window's: their
    // command numbers lie past the window's range, so that they never take one of its numbers.
    static constexpr int kGoToLineCommand = 1040;
    static constexpr int kFindCommand = 1041;
    const std::vector<SystemMenuEntry>& editor_entries() const;

    // The key-down handler's share: true when the key code came from the menu (it is then not
    // passed on to the normal key handling), with what to do in `action`.
    bool key_down(int key_code, SystemMenuAction& action) const;

  private:
    bool added(int command) const;

    bool separator_ = false;
    std::vector<SystemMenuEntry> entries_;
};

// The help files named by the menu, in the user data folder.
std::string compiled_help_path(const std::string& user_data_folder);
std::string html_help_path(const std::string& user_data_folder);
// Puts the operator's guide that ships with the program into the data folder where Help looks
// for it, when it is not there yet: beside an installed program in ../share/perfora/, beside a
// program built here in share/perfora/. False when the guide is not there after.
bool provide_help_guide(const std::filesystem::path& program_path, const std::string& user_data_folder);

// "Perfora Mobile", followed by a blank and the current folder unless that is the root.
std::string window_caption(const std::string& current_folder);

}  // namespace perfora
