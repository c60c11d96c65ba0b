#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

class SettingsModel;

enum BrowserItemKind { kBrowserFile = 1, kBrowserFolder = 2, kBrowserUpLevel = 3 };

inline constexpr std::string_view kUpLevelText = "Up Level..";

struct BrowserItem {
    int kind = kBrowserFile;
    std::string text;           // the entry's name; "Up Level.." for the up-level entry
    std::uintmax_t size = 0;    // files only
    std::int64_t modified = 0;  // files only: seconds since the epoch
};

// The left panel's list: the current folder's up-level entry, its folders, then its files,
// narrowed by the filter text and, with "Filter Files", by the format's default extension.
// The list is rebuilt from the file system at every listing; nothing is cached or watched.
class FileBrowser {
  public:
    using DateFormat = std::function<std::string(std::int64_t seconds)>;

    explicit FileBrowser(const SettingsModel& settings);

    // Views (the list widget, the folder label) redraw when the listing changes.
    void subscribe(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    // Formats the date of a detail line; the GUI uses the locale's short date format.
    void set_date_format(DateFormat format) { date_format_ = std::move(format); }

    const std::string& current_folder() const { return current_folder_; }
    void set_current_folder(const std::string& path);
    // Makes the path the current folder and rebuilds the list; before the window is first
    // shown it only records the folder.
    void list_folder(const std::string& path);
    void set_window_shown() { window_shown_ = true; }
    bool window_shown() const { return window_shown_; }

    const std::string& filter_text() const { return filter_text_; }
    void set_filter_text(const std::string& text) { filter_text_ = text; }
    std::string name_mask() const;
    std::string file_mask() const;

    const std::vector<BrowserItem>& items() const { return items_; }
    // The item tapped last in this listing, or -1; the selection of the list widget.
    int last_tapped() const { return last_tapped_; }
    int selected() const { return selected_; }
    void tap(int index);
    void select(int index);
    const BrowserItem* last_tapped_item() const;
    // The current folder and the last tapped file's name; empty unless that is a file.
    std::string selected_file_path() const;

    std::string detail_line(const BrowserItem& item) const;

  private:
    void notify();

    const SettingsModel& settings_;
    std::vector<std::function<void()>> listeners_;
    DateFormat date_format_;
    std::string current_folder_ = "/";
    std::string filter_text_;
    bool window_shown_ = false;
    std::vector<BrowserItem> items_;
    int last_tapped_ = -1;
    int selected_ = -1;
};

// Search masks as the Windows file search reads them: letters compare without regard to case,
// '*' stands for any run of characters and '?' for one; "*.*" matches every name, and a mask
// ending in ".*" also matches a name without a dot.
bool matches_mask(std::string_view name, std::string_view mask);

// The folder one level up; the root stays where it is. The path ends with '/'.
std::string parent_folder(const std::string& path);

// Labels show paths with a blank after every separator so that long paths wrap there.
std::string path_for_label(const std::string& path);
std::string path_from_label(const std::string& text);

// The name with the format's default extension added when it has none of its own and the
// default is a real extension (not empty and without '*').
std::string add_default_extension(const std::string& name, const std::string& default_extension);

}  // namespace perfora
