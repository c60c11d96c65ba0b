/*
 * Lists one folder for display and narrows its entries with wildcard masks built from the filter
 * text and the settings' default extension. list_folder reads the directory, tests folder names
 * against name_mask and other names against file_mask, fills items_ and then calls the listeners.
 * tap and select keep indexes into that list, so each rebuild resets both. A changed filter has no
 * effect on the list until list_folder runs again.
 */
#include "terminal/file_browser.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "text/path_util.h"
#include "config/settings_model.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// Folds only the letters a to z; the bytes of an accented letter must match exactly.
char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every "**" replaced by "*" in one pass from the left.
std::string collapse_stars(std::string mask) {
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '*' && i + 1 < mask.size() && mask[i + 1] == '*') {
            out.push_back('*');
            // Stepping over the second star means a run of three leaves two: "***" becomes "**".
            // glob matches both alike.
            ++i;
        } else {
            out.push_back(mask[i]);
        }
    }
    return out;
}

// Lets the name run on before its extension: "*12.T*" becomes "*12*.T*". A mask such as "*.NC"
// comes out as "**.NC", so the callers collapse the stars afterwards.
std::string star_before_first_dot(std::string mask) {
    const std::size_t dot = mask.find('.');
    if (dot != std::string::npos) mask.insert(dot, "*");
    return mask;
}

// Matches without recursion by remembering only the latest star. For "AAB" against "*AB" the star
// first takes nothing, A matches, then B fails on the second A; the star takes one letter more and
// the rest fits.
bool glob(std::string_view name, std::string_view mask) {
    std::size_t n = 0, m = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || fold(mask[m]) == fold(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // The latest star swallows one more character and the mask restarts just behind it.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask fits only if it is all stars.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string default_date(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

// Names that differ only in case count as equal here, so their order among themselves is not
// fixed.
bool name_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return fold(x) < fold(y); });
}

}  // namespace

bool matches_mask(std::string_view name, std::string_view mask) {
    if (mask == "*.*" || mask == "*") return true;
    if (glob(name, mask)) return true;
    // As in the old file search, "NAME.*" also finds NAME without any extension.
    if (mask.ends_with(".*") && name.find('.') == std::string_view::npos) {
        // Drops the ".*", so "O1000.*" is tried as "O1000".
        return glob(name, mask.substr(0, mask.size() - 2));
    }
    return false;
}

// "/home/nc/" and "/home/nc" both give "/home/", and "/nc/" gives "/". An empty path stays empty.
std::string parent_folder(const std::string& path) {
    const std::size_t i = path.rfind(kPathSeparator);
    if (i == std::string::npos || i == 0)
        return path.empty() ? path : std::string(1, kPathSeparator);
    if (i == path.size() - 1) {
        // The last separator only closes the folder's own name, so the search for its parent
        // starts before it.
        const std::size_t j = path.rfind(kPathSeparator, i - 1);
        return j == std::string::npos ? path : path.substr(0, j + 1);
    }
    return path.substr(0, i + 1);
}

std::string path_for_label(const std::string& path) {
    std::string out;
    for (char c : path) {
        out.push_back(c);
        if (c == kPathSeparator) out.push_back(' ');
    }
    return out;
}

std::string path_from_label(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // Only one blank is dropped, so a folder name that itself begins with a blank survives the
        // way to the label and back.
        if (text[i] == kPathSeparator && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

std::string add_default_extension(const std::string& name, const std::string& default_extension) {
    const std::size_t separator = name.rfind(kPathSeparator);
    const std::size_t dot = name.rfind('.');
    // A dot counts only behind the last separator: "/nc.d/PART" still has no extension.
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        return name;
    if (default_extension.empty() || default_extension.find('*') != std::string::npos) return name;
    return name + default_extension;
}

FileBrowser::FileBrowser(const SettingsModel& settings)
    : settings_(settings), date_format_(default_date) {}

void FileBrowser::set_current_folder(const std::string& path) {
    // selected_file_path joins folder and name without a separator of its own, so the folder must
    // end with one.
    current_folder_ = with_trailing_separator(path);
}

// Turns the filter into a "contains" search unless it starts with a dot or a star: "12" gives
// "*12*", ".NC" gives "*.NC", "*12" gives "*12*" and no filter gives "*.*".
std::string FileBrowser::name_mask() const {
    const std::string& filter = filter_text_;
    std::string mask;
    if (filter.empty()) {
        mask = "*.*";
    } else if (filter.front() == '.') {
        mask = "*" + filter;
    } else if (filter.front() == '*') {
        mask = filter + "*";
    } else {
        mask = "*" + filter + "*";
    }
    return collapse_stars(mask);
}

// Starts from name_mask and, with file filtering on, works in the default extension. With ".NC" as
// default, "12" gives "*12*.NC", "12." gives "*12*.NC" as well, and "12.T" keeps its own extension
// as "*12*.T*".
std::string FileBrowser::file_mask() const {
    std::string mask = name_mask();
    const std::string& filter = filter_text_;
    const std::string& extension = settings_.default_extension();
    if (settings_.filter_files()) {
        if (!filter.empty() && !extension.empty()) {
            if (filter.find('.') == std::string::npos) {
                mask += extension;
            } else {
                const std::size_t any_extension = mask.find(".*");
                // A mask of just "*.*", as the filter "*." makes it, is left alone and goes on
                // finding every name.
                if (any_extension != std::string::npos && any_extension >= 1 && mask != "*.*") {
                    mask = mask.substr(0, mask.find('.')) + extension;
                }
                mask = star_before_first_dot(mask);
            }
        } else if (filter.empty() && !extension.empty()) {
            mask = "*" + extension;
        }
    } else {
        const std::size_t dot = mask.find('.');
        if (dot != std::string::npos && dot >= 1) mask = star_before_first_dot(mask);
    }
    return collapse_stars(mask);
}

void FileBrowser::list_folder(const std::string& path) {
    set_current_folder(path);
    if (!window_shown_) return;

    items_.clear();
    // The old indexes would point at other entries of the new list, or past its end.
    last_tapped_ = -1;
    selected_ = -1;
    // Added before the directory is read, so a folder that cannot be opened still offers the way
    // up.
    items_.push_back({kBrowserUpLevel, std::string{kUpLevelText}, 0, 0});

    namespace fs = std::filesystem;
    const std::string names = name_mask();
    const std::string files = file_mask();
    std::vector<BrowserItem> folders;
    std::vector<BrowserItem> programs;
    std::error_code ec;
    // The error_code forms do not throw: a failure to open the folder or to step on ends the loop,
    // and what was read so far is listed.
    for (fs::directory_iterator it(current_folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Dot files are hidden files here, as the hidden attribute hid them on Windows.
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from ec, so that one unreadable entry does not end the whole listing.
        std::error_code entry_ec;
        if (it->is_directory(entry_ec)) {
            if (matches_mask(name, names)) folders.push_back({kBrowserFolder, name, 0, 0});
        } else if (matches_mask(name, files)) {
            BrowserItem item{kBrowserFile, name, 0, 0};
            const auto size = it->file_size(entry_ec);
            // A size or time that cannot be read stays 0, and the entry is listed all the same.
            if (!entry_ec) item.size = size;
            const auto time = it->last_write_time(entry_ec);
            if (!entry_ec) {
                // The file clock's epoch need not be 1970, so the time is converted before its
                // seconds are counted.
                const auto system_time = std::chrono::file_clock::to_sys(time);
                item.modified =
                    std::chrono::duration_cast<std::chrono::seconds>(system_time.time_since_epoch())
                        .count();
            }
            programs.push_back(std::move(item));
        }
    }
    // Listed in name order, as the Windows file systems return them; a Linux directory comes in
    // hash order, which nobody can find a program in.
    const auto by_name = [](const BrowserItem& a, const BrowserItem& b) {
        return name_less(a.text, b.text);
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(programs.begin(), programs.end(), by_name);
    items_.insert(items_.end(), folders.begin(), folders.end());
    items_.insert(items_.end(), programs.begin(), programs.end());
    notify();
}

void FileBrowser::tap(int index) {
    // An index outside the list clears the tap and the selection together; select changes only the
    // selection.
    last_tapped_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
    selected_ = last_tapped_;
}

void FileBrowser::select(int index) {
    selected_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
}

// The pointer leads into items_ and is good only until the next listing.
const BrowserItem* FileBrowser::last_tapped_item() const {
    return last_tapped_ < 0 ? nullptr : &items_[static_cast<std::size_t>(last_tapped_)];
}

std::string FileBrowser::selected_file_path() const {
    const BrowserItem* item = last_tapped_item();
    // The selection only decides whether there is a path at all; the name comes from the last
    // tapped item, even when select has since moved elsewhere.
    if (selected_ < 0 || !item || item->kind != kBrowserFile) return {};
    return current_folder_ + item->text;
}

std::string FileBrowser::detail_line(const BrowserItem& item) const {
    if (item.kind != kBrowserFile) return {};
    return "(" + std::to_string(item.size) + ")" + " " + date_format_(item.modified);
}

void FileBrowser::notify() {
    // Iterates over a copy, so a listener may subscribe another during the call; the new one is
    // first called at the next change.
    const auto listeners = listeners_;
    for (const auto& listener : listeners)
        listener();
}

}  // namespace perfora
