#pragma once

#include <cstdint>
#include <string>

#include "terminal/status_meaning.h"

#include "config/message_boxes.h"

namespace perfora {

class LargeProgram;
struct StopRecord;

// What the operator sees and answers: the main window in the GUI, the console in the CLI, a
// recorder in tests. The core composes every text; a surface only puts it on the screen.
class OperatorSurface {
  public:
    virtual ~OperatorSurface() = default;

    // The status line: one message replaces the previous one.
    // The status and what it means for the machine line, which the front end shows it by.
    virtual void display_status(const std::string& text, StatusMeaning meaning) = 0;
    virtual void display_xon_indicator(bool on) = 0;
    virtual void set_subprogram_label(const std::string& text) = 0;
    // SendButton, ReceiveButton, SaveButton and ClearButton together; Reset is never disabled.
    virtual void set_transfer_buttons_enabled(bool enabled) = 0;

    // Modal. The box shows the message, a line break and the detail, with the icon and
    // buttons of its kind, and returns the answer code of the button pressed.
    virtual int message_box(const std::string& message, const std::string& detail, int kind) = 0;

    // A plain message: the text and an OK button.
    virtual void show_message(const std::string& text) = 0;
    // A script's Stop: a warning with the text and the buttons Abort and Ignore; true for Abort.
    virtual bool ask_abort(const std::string& text) = 0;
    // The folder picker titled "Select Folder"; a path ending in '/', or empty when cancelled.
    virtual std::string select_folder() { return {}; }

    virtual void set_caption(const std::string& caption) = 0;
    // The name part of the current file, shown in the header.
    virtual void display_short_filename(const std::string& name) = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // Asks the desktop to open a file or an address; the outcome is not examined.
    virtual void open_document(const std::string& target) = 0;
    // Starts a program with one parameter, or opens a document; the outcome is not examined.
    virtual void shell_open(const std::string& file, const std::string& parameter) = 0;
    virtual void show_about_box() = 0;
    // The transfer journal, looked back on; a front end without a window has none.
    virtual void show_journal() {}
    // How far a send has got, beside the status line; empty text hides it.
    virtual void display_progress(const std::string& text) { (void)text; }
    // The journal could not keep a record: `text` says so and why, once until it works again.
    // A surface with no place of its own for it shows it after the progress of the moment.
    virtual void display_journal_problem(const std::string& text, const std::string& progress) {
        display_progress(progress.empty() ? text : progress + "  " + text);
    }
    // Why the port did not open (the port's own error text), under the status line; empty
    // text hides it.
    virtual void display_port_problem(const std::string& reason) { (void)reason; }
    // Resume stands in the button bar while a stop line is kept for the program in the editor.
    virtual void display_resume_button(bool visible) { (void)visible; }
    // Resume pressed: the question, the cut line and the lines sent before it (resume_lines),
    // for the operator to pick one. Not modal: a pick goes to TransferController::resume_at,
    // Cancel only closes it. A surface without it offers no Resume.
    virtual void show_resume_choice(const StopRecord& stop) { (void)stop; }
    // Lays out the button bar again (after the first listing of the browser).
    virtual void size_button_bar() {}
    // Slides the settings panel out when it is in view.
    virtual void close_settings() {}
    // Puts the settings panel away at once, without its slide and without the save at the
    // slide's end; true when it was in view or on its way.
    virtual bool close_settings_now() { return false; }
    // The on-screen keyboard: letters for the Save As name field (when Auto Keyboard is on),
    // and closing it.
    virtual void show_keyboard_for_save_name() {}
    virtual void close_keyboard() {}
    // Gives the Save As name field the focus with the caret after its last character.
    virtual void focus_save_filename() {}
    // The editor's go-to-line and find bar, opened with its line field or its text field
    // ready to type into. Only a surface with an editor on the screen has one.
    enum class FindBarField { kLine, kText };
    virtual void open_find_bar(FindBarField field) { (void)field; }
    // A program too big for the editor is shown read-only from its file; nullptr: back to the
    // normal editor. The program stays valid until the next call.
    virtual void show_large_program(LargeProgram* program) { (void)program; }
};

// The text a message box shows: the message, CR LF, the detail.
std::string message_box_text(const std::string& message, const std::string& detail);

}  // namespace perfora
