#pragma once

#include <string>

namespace perfora {

class FileBrowser;
class FileSession;
class MazatrolHost;
class OperatorSurface;
struct LiveSettings;
struct Overlays;

// The file browser as the operator works it: the folder it lists (named in the window's
// caption and the Save As box), taps that open folders and programs, long taps that ask to
// delete, and the filter. A program opens into the file session, a Mazatrol file into its
// view.
class BrowserSession {
  public:
    BrowserSession(FileBrowser& browser, Overlays& overlays, OperatorSurface& surface,
                   const LiveSettings& live, FileSession& files, MazatrolHost& mazatrol);

    std::string current_folder() const;
    void set_current_folder(const std::string& folder);
    void list_folder(const std::string& folder);
    void list_current_folder();
    // The caption names the folder listed.
    void update_caption();

    void file_tapped(int index);
    void file_double_tapped();
    // A long tap on the item at `index`.
    void file_long_tapped(int index);
    void file_list_released(bool left_button, bool ctrl_held);
    void filter_changed(const std::string& text);
    void clear_filter();
    void open_list_item(int index);
    // The browser's folder and the last tapped item, whatever its kind; empty without a
    // selection.
    std::string file_name_from_list() const;

  private:
    FileBrowser& browser_;
    Overlays& overlays_;
    OperatorSurface& surface_;
    const LiveSettings& live_;
    FileSession& files_;
    MazatrolHost& mazatrol_;
};

}  // namespace perfora
