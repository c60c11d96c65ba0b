// The file browser's handlers: the listing, taps, double taps, long taps and the filter.
#include "terminal/browser_session.h"

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "mazatrol/mazatrol_view.h"
#include "terminal/file_browser.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/overlays.h"
#include "terminal/system_menu.h"
#include "text/path_util.h"

namespace perfora {

BrowserSession::BrowserSession(FileBrowser& browser, Overlays& overlays, OperatorSurface& surface,
                               const LiveSettings& live, FileSession& files, MazatrolHost& mazatrol)
    : browser_(browser),
      overlays_(overlays),
      surface_(surface),
      live_(live),
      files_(files),
      mazatrol_(mazatrol) {}

std::string BrowserSession::current_folder() const {
    return browser_.current_folder();
}

void BrowserSession::set_current_folder(const std::string& folder) {
    browser_.set_current_folder(folder);
}

// The browser lists the folder even while its window is hidden, but the label and the caption are
// then left as they were. Both are taken from the browser afterwards, not from the argument, so
// they name the folder it really ended up in.
void BrowserSession::list_folder(const std::string& folder) {
    browser_.list_folder(folder);
    if (!browser_.window_shown()) return;
    overlays_.folder_label = path_for_label(browser_.current_folder());
    overlays_.changed();
    update_caption();
}

void BrowserSession::list_current_folder() {
    list_folder(browser_.current_folder());
}

void BrowserSession::update_caption() {
    surface_.set_caption(window_caption(browser_.current_folder()));
}

// A single tap already enters folders and goes up a level, but a program is only reported to the
// file session with its folder and name; opening it takes open_list_item.
void BrowserSession::file_tapped(int index) {
    browser_.tap(index);
    const BrowserItem* item = browser_.last_tapped_item();
    if (!item) return;
    const std::string folder = browser_.current_folder();
    if (item->kind == kBrowserFolder) {
        // The name is appended without a separator, so the current folder has to end in one;
        // open_list_item and file_name_from_list rely on the same.
        list_folder(folder + item->text);
    } else if (item->text.find("Up Level") != std::string::npos) {
        list_folder(parent_folder(folder));
    } else {
        files_.file_tapped_for_box(folder, item->text);
    }
}

void BrowserSession::file_double_tapped() {
    // While the save or the delete box is up, a double tap opens nothing. The item is the one
    // recorded by the last tap, so a tap has to come first.
    if (overlays_.save_visible || overlays_.delete_visible) return;
    open_list_item(browser_.last_tapped());
}

void BrowserSession::open_list_item(int index) {
    // Also catches a negative index, before the cast to size_t would turn it into a huge one.
    if (index < 0 || index >= static_cast<int>(browser_.items().size())) return;
    // A copy, so that the item stays valid whatever the calls below do to the browser's list.
    const BrowserItem item = browser_.items()[static_cast<std::size_t>(index)];
    const std::string folder = browser_.current_folder();
    if (item.kind == kBrowserFolder) {
        list_folder(folder + item.text);
        return;
    }
    if (item.kind == kBrowserUpLevel) {
        list_folder(parent_folder(folder));
        return;
    }
    browser_.select(index);
    const std::string path = folder + item.text;
    // Mazatrol files go to their own view and leave the editor's text alone, so they return before
    // the lock and the unsaved text are looked at.
    if (live_.file_type == FileType::kMazatrol) {
        show_mazatrol_file(mazatrol_, path);
        return;
    }
    if (live_.file_type != FileType::kText) return;
    // The editor is locked while a transfer runs: replacing the text under a running send
    // would put another program's lines on the wire.
    if (files_.editor_locked()) return;
    // Yes saves and stops there, without loading the tapped program; No loads it over the edits;
    // any other answer changes nothing.
    if (files_.is_text_modified()) {
        switch (files_.ask_save_text()) {
            case kAnswerYes:
                files_.save();
                return;
            case kAnswerNo:
                files_.load_program(path);
                return;
            default:
                return;
        }
    }
    files_.load_program(path);
}

void BrowserSession::file_long_tapped(int index) {
    // The press selects the item and makes it the last one touched, without opening it.
    browser_.tap(index);
    // A tap that leaves nothing selected ends here, so the delete box is not opened without a
    // file.
    if (browser_.selected() < 0) return;
    files_.open_delete_box(browser_.selected_file_path());
}

// Ctrl with the left button is the mouse's way to the delete box. Unlike the long tap it does not
// tap first, but takes the selection as it stands when the button is released.
void BrowserSession::file_list_released(bool left_button, bool ctrl_held) {
    if (!left_button || !ctrl_held) return;
    const std::string path = browser_.selected_file_path();
    if (path.empty()) return;
    files_.open_delete_box(path);
}

std::string BrowserSession::file_name_from_list() const {
    const BrowserItem* item = browser_.last_tapped_item();
    if (browser_.selected() < 0 || !item) return {};
    return browser_.current_folder() + item->text;
}

void BrowserSession::filter_changed(const std::string& text) {
    // The filter has to be set before the folder is listed again, or the list would still follow
    // the old text.
    browser_.set_filter_text(text);
    list_folder(browser_.current_folder());
}

void BrowserSession::clear_filter() {
    filter_changed("");
}

}  // namespace perfora
