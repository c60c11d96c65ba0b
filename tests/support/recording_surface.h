/*
 * Stands in for the operator's window: each call from the core is stored in a public member, and
 * calls that need an answer take it from members the test sets beforehand. Vectors keep the calls
 * in order, plain strings and flags keep only the latest value, and counters tell how often
 * something was asked for. Nothing is cleared between calls, so a test that looks at one step has
 * to allow for what earlier steps left.
 */
#pragma once

#include <functional>

#include <deque>
#include <string>
#include <vector>

#include "terminal/operator_surface.h"
#include "terminal/stop_record.h"

namespace perfora::testing {

// An operator surface that records what the core shows and answers message boxes from a
// queue of answers given by the test.
class RecordingSurface : public OperatorSurface {
  public:
    struct Status {
        std::string text;
        StatusMeaning meaning;
    };
    // One message box as the core asked for it; the answer given is not kept here.
    struct Box {
        std::string message;
        std::string detail;
        int kind;
    };

    void display_status(const std::string& text, StatusMeaning meaning) override {
        statuses.push_back({text, meaning});
    }
    void display_xon_indicator(bool on) override { xon.push_back(on); }
    void set_subprogram_label(const std::string& text) override { subprogram_label = text; }
    void set_transfer_buttons_enabled(bool enabled) override { buttons_enabled = enabled; }
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    // Run while a box is open: the window's box is a nested event loop, in which the port's
    // events go on.
    std::function<void()> while_box_open;
    void show_message(const std::string& text) override { messages.push_back(text); }
    // The question joins the same list as show_message(), so `messages` shows both in the order
    // they came. The answer is not used up: abort_answer holds for every question until the test
    // changes it.
    bool ask_abort(const std::string& text) override {
        messages.push_back(text);
        return abort_answer;
    }
    void shell_open(const std::string& file, const std::string& parameter) override {
        // Always joined by one space, so an empty parameter leaves a space at the end: "a.txt" is
        // recorded as "a.txt ". open_document() adds its target to the same list without one.
        opened.push_back(file + " " + parameter);
    }
    std::string select_folder() override { return folder_choice; }
    void display_short_filename(const std::string& name) override { short_filename = name; }
    void set_clipboard_text(const std::string& text) override {
        clipboard = text;
        // Counted as well, since writing the same text twice would not show in `clipboard`.
        ++clipboard_writes;
    }
    void close_keyboard() override { ++keyboard_closed; }
    void show_keyboard_for_save_name() override { ++keyboard_for_save; }
    void set_caption(const std::string& text) override { caption = text; }
    void open_document(const std::string& target) override { opened.push_back(target); }
    void show_about_box() override { ++about_shown; }
    void open_find_bar(FindBarField field) override { find_bar_opened.push_back(field); }
    void show_journal() override { ++journal_shown; }
    void size_button_bar() override { ++button_bar_sized; }
    void display_port_problem(const std::string& reason) override { port_problem = reason; }
    void display_progress(const std::string& text) override { progress.push_back(text); }
    void display_resume_button(bool visible) override { resume_visible = visible; }
    void show_resume_choice(const StopRecord& stop) override { resume_choices.push_back(stop); }

    // An empty result means either that no status was shown or that the last one had no text;
    // `statuses` tells the two apart.
    std::string last_status() const { return statuses.empty() ? "" : statuses.back().text; }

    std::vector<Status> statuses;
    std::vector<bool> xon;
    std::string subprogram_label;
    // Starts as true, so true may also mean that the core never made the call.
    bool buttons_enabled = true;
    std::vector<Box> boxes;
    std::deque<int> answers;  // popped by each message box; OK when empty
    std::string caption;
    std::string port_problem;
    std::vector<std::string> progress;
    std::vector<std::string> messages;
    bool abort_answer = true;
    // Returned unchanged at each request, and empty until the test sets it.
    std::string folder_choice;
    std::string short_filename;
    std::string clipboard;
    int clipboard_writes = 0;
    int keyboard_closed = 0;
    int keyboard_for_save = 0;
    std::vector<std::string> opened;
    int about_shown = 0;
    std::vector<FindBarField> find_bar_opened;
    int journal_shown = 0;
    int button_bar_sized = 0;
    bool resume_visible = false;
    std::vector<StopRecord> resume_choices;  // what each Resume offered to pick from
};

}  // namespace perfora::testing
