#pragma once

#include <string>
#include <string_view>

namespace perfora {

class TransferEngine;

// What the Mazatrol exchange and the file view need of the rest of the system: the status
// line, the operator's boxes, the browser's selection, the header's file, the transfer
// buttons, the editor, the port and the event loop. The main window's core implements it;
// every wait goes through sleep_ms and process_messages, so tests run it on virtual time.
class MazatrolHost {
  public:
    virtual ~MazatrolHost() = default;

    virtual void show_status(const std::string& text) = 0;
    virtual void warning_box(const std::string& message) = 0;

    // The browser's last tapped file; empty for a folder, the up-level entry or nothing.
    virtual std::string selected_file_path() const = 0;
    virtual const std::string& current_file() const = 0;
    virtual void set_current_file(const std::string& path) = 0;
    virtual void enable_buttons() = 0;
    virtual void disable_buttons() = 0;

    virtual void clear_editor_text() = 0;
    // Puts the text (lines separated by CR LF, UTF-8) into the emptied editor.
    virtual void set_editor_text(const std::string& text) = 0;
    virtual int line_count() const = 0;
    virtual void set_text_modified(bool modified) = 0;

    virtual void list_current_folder() = 0;
    // The Save As box; kind 2 is "Save Mazatrol To:".
    virtual void open_save_as(int kind) = 0;

    // Bytes to the port as they are: no code page, no character delay, no handshake.
    virtual void write_string(std::string_view bytes) = 0;
    // The engine of the line: the exchange reads the transfer's state there and asks it for
    // every change.
    virtual TransferEngine& engine() = 0;
    // Runs the send side's next step (the loop timer) once the current event is over.
    virtual void start_loop_timer() = 0;

    virtual void sleep_ms(int milliseconds) = 0;
    virtual void process_messages() = 0;
};

}  // namespace perfora
