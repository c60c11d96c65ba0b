#pragma once

#include <string>

namespace perfora {

class EditorText;
class SettingsModel;
class SerialLink;
class TransferEngine;

// What the host function library reaches of the rest of the system: the operator's dialogs and
// status line, the editor, the transfer engine and its port, the settings fields and the file
// browser.
class ScriptServices {
  public:
    virtual ~ScriptServices() = default;

    virtual void show_status(const std::string& text) = 0;
    virtual int message_box(const std::string& message, const std::string& detail, int kind) = 0;
    virtual void show_plain_message(const std::string& text) = 0;
    // The Stop dialog: the text with Abort and Ignore; true when Abort was chosen.
    virtual bool ask_abort(const std::string& text) = 0;
    // Asks the desktop to open a program or document with one parameter; nothing is reported.
    virtual void shell_open(const std::string& file, const std::string& parameter) = 0;
    virtual void sleep_ms(int milliseconds) = 0;
    // Lets pending window, timer and port events run: a long script run calls it now and then,
    // so that the window stays drawn and a Reset pressed meanwhile reaches the script.
    virtual void process_messages() = 0;

    virtual EditorText& editor() = 0;
    // Why the program may not be changed (a large program shown from its file, and the limit
    // that made it one); empty when it may.
    virtual std::string edit_refusal() const { return {}; }
    // Returns once every line of the program can be read and counted.
    virtual void wait_for_whole_program() {}
    virtual void set_current_file(const std::string& path) = 0;
    virtual TransferEngine& engine() = 0;
    virtual SerialLink& serial_link() = 0;
    virtual SettingsModel& settings() = 0;
    // The browser's folder and the last tapped item, whatever its kind; empty without a
    // selection.
    virtual std::string file_name_from_list() = 0;
};

}  // namespace perfora
