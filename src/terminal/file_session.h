#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "serial/transfer_host.h"
#include "terminal/file_fingerprinter.h"
#include "text/control_bytes.h"

namespace perfora {

class EditorText;
class FileBrowser;
class IniFile;
class JournalRecorder;
class LargeProgram;
class MazatrolTransfer;
class OperatorSurface;
class ProgramText;
class SettingsModel;
class StatusLine;
class TransferEngine;
struct LiveSettings;
struct Overlays;

// The program in the editor and the file it belongs to: the editor's text as the transfers
// read and change it, the current file and what it was on disk when it was loaded or saved,
// loading (a program too big for the editor is shown read-only from its file), saving, and
// the Save As and Delete boxes that do it by touch.
//
// The files: file_session.cpp (the editor text, the current file, loading),
// file_session_large.cpp (large programs and the edits refused while one is shown),
// file_session_save.cpp (saving, the unsaved-text question, the Save As and Delete boxes).
class FileSession : public ProgramSource {
  public:
    // What the session tells the rest of the terminal.
    struct Links {
        // The browser lists its folder again: a save or a delete changed it.
        std::function<void()> relist_folder;
        // The current file or the text changed: Resume is shown or hidden again.
        std::function<void()> program_changed;
        // A program came into the editor: the place where a send of it stopped is shown.
        std::function<void()> program_loaded;
        // True while no transfer holds the buttons.
        std::function<bool()> buttons_enabled;
    };

    FileSession(EditorText& editor, OperatorSurface& surface, StatusLine& status,
                const SettingsModel& settings, const LiveSettings& live, const IniFile& ini,
                const FileBrowser& browser, Overlays& overlays, TransferEngine& engine,
                MazatrolTransfer& mazatrol, const JournalRecorder& journal, Links links);

    EditorText& editor() { return editor_; }

    // --- the editor text (file_session.cpp) ---
    // The count waits, while a large program is still being indexed, for the lines a send
    // (or the check before it) is about to ask for.
    int line_count() const override;
    std::string editor_line(int n) const override;
    std::string read_problem() const override;
    int caret_line() const override;
    // The control characters the program held found when it was loaded; none for a text
    // made in the editor or received.
    const ControlBytes& loaded_control_bytes() const { return loaded_controls_; }
    void set_caret_line(int n);
    void add_editor_line(const std::string& text);
    void clear_editor_text();
    // Puts the text (lines separated by CR LF, UTF-8) into the emptied editor, unmodified.
    void set_text(const std::string& text);
    void set_text_modified(bool modified);
    bool is_text_modified() const;
    void set_editor_editable(bool editable);
    // The editor is locked while a transfer or an open box holds it.
    bool editor_locked() const { return editor_locked_; }
    void focus_editor();
    void editor_clicked();
    void editor_key_released();
    // Clear: the text goes (a short one to the clipboard), and with it the current file.
    void clear_button();
    // The program's own name from the editor's first lines with the format's default
    // extension; empty when the text names no program.
    std::string proposed_program_file_name() const;

    // --- the current file (file_session.cpp) ---
    void set_current_file(const std::string& path);
    void clear_current_file();
    const std::string& current_file() const { return current_file_; }
    // The current file as it was on disk when it was loaded or saved.
    FileFingerprinter& current_file_print() { return current_file_print_; }

    // --- loading (file_session.cpp, file_session_large.cpp) ---
    // Loads a program into the editor as a double tap does: unchanged, named in the header,
    // with a warning when it is not text.
    void load_program(const std::string& path);
    // Opens the file as a large program, read-only from the file, when it is at least as big
    // as dnc.ini's LargeProgramMB says; true when it did. A file it cannot show that way is
    // refused with a box saying why (false then: it goes into the editor as before).
    bool load_large_program(const std::string& path);
    // The size from which a program opens as a large program.
    std::int64_t large_program_threshold() const;
    // The large program shown, or nullptr.
    LargeProgram* large_program() const;
    // An edit of a large program asked for: false, after telling the operator why not, when
    // one is shown; true when the edit may go ahead.
    bool editable(const std::string& what);
    // Why the program may not be changed; empty when it may.
    std::string edit_refusal() const;
    // Returns once every line of the program can be read and counted.
    void wait_for_whole_program();

    // --- saving and deleting (file_session_save.cpp) ---
    int ask_save_text();
    void save();
    // The Save As box; kind 2 is "Save Mazatrol To:".
    void open_save_as(int kind);
    void show_save_layout(bool visible);
    void show_delete_layout(bool visible);
    // The Delete box, for the file at `path`.
    void open_delete_box(const std::string& path);
    void hide_overlays();
    // A file tapped in the browser while a box is open becomes the box's file.
    void file_tapped_for_box(const std::string& folder, const std::string& name);
    bool save_from_layout();
    void save_text_file(const std::string& path);
    void confirm_save_as();
    void cancel_save_as();
    void confirm_delete();
    void cancel_delete();
    void set_save_filename(const std::string& name);
    // The Save Mazatrol To box confirmed: the receive goes into the file.
    void open_mazatrol_output(const std::string& path);

  private:
    // "Not a Text Program" when `controls` found any; `where` follows the count.
    void warn_of_control_bytes(const ControlBytes& controls, const std::string& where);
    // Closing a box gives the editor back, but never in the middle of a transfer.
    void release_overlay_lock();
    // A send (or the check before it) that has caught up with a large program's growing index
    // waits for the next line, or for the end, instead of taking the lines so far for all.
    void wait_for_large_program_lines() const;

    ControlBytes loaded_controls_;
    EditorText& editor_;
    // The editor as a ProgramText when the front end gave one: then large programs open.
    ProgramText* program_ = nullptr;
    OperatorSurface& surface_;
    StatusLine& status_;
    const SettingsModel& settings_;
    const LiveSettings& live_;
    const IniFile& ini_;
    const FileBrowser& browser_;
    Overlays& overlays_;
    TransferEngine& engine_;
    MazatrolTransfer& mazatrol_;
    const JournalRecorder& journal_;
    Links links_;
    std::string current_file_;
    FileFingerprinter current_file_print_;
    bool editor_locked_ = false;
};

}  // namespace perfora
