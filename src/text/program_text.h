#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "text/large_program.h"

namespace perfora {

// The program text the core works on: the front end's own editor text, or, while one is open,
// a large program read from its file. Every member goes to the one in use, so the send, the
// scripts and the window's operations need not know which it is; the large program refuses
// the edits itself.
class ProgramText : public EditorText {
  public:
    explicit ProgramText(EditorText& normal) : normal_(normal) {}
    ~ProgramText() override;

    // Hears the large program before it is shown and nullptr before it goes away: the view
    // of it must let go first.
    void on_large_program_changed(std::function<void(LargeProgram*)> listener) {
        listener_ = std::move(listener);
    }
    void open_large(std::unique_ptr<LargeProgram> program);
    // Back to the normal text; nothing when no large program is open.
    void close_large();
    LargeProgram* large() const { return large_.get(); }
    EditorText& normal() { return normal_; }

    int line_count() const override { return active().line_count(); }
    std::string line(int n) const override { return active().line(n); }
    void replace_line(int n, const std::string& text) override { active().replace_line(n, text); }
    void insert_line(int n, const std::string& text) override { active().insert_line(n, text); }
    void delete_line(int n) override { active().delete_line(n); }
    void append_lines(const std::vector<std::string>& lines) override {
        active().append_lines(lines);
    }
    std::string text() const override { return active().text(); }
    // Clearing ends the large program: the empty editor is what comes next (a receive).
    void clear() override;

    TextPosition caret() const override { return active().caret(); }
    void set_caret(TextPosition position) override { active().set_caret(position); }
    int selection_start() const override { return active().selection_start(); }
    int selection_length() const override { return active().selection_length(); }
    void select(int start, int length) override { active().select(start, length); }
    std::string selected_text() const override { return active().selected_text(); }
    int offset_of(TextPosition position) const override { return active().offset_of(position); }
    TextPosition position_of(int offset) const override { return active().position_of(offset); }

    // Loads into the normal editor and, once that has worked, ends the large program.
    void load_file(const std::string& path) override;
    void save_file(const std::string& path) const override { active().save_file(path); }
    TextEncoding encoding() const override { return active().encoding(); }
    ControlBytes control_bytes() const override { return active().control_bytes(); }

    bool is_text_modified() const override { return active().is_text_modified(); }
    void set_text_modified(bool modified) override { active().set_text_modified(modified); }
    // The normal editor is told too, so that it is as the transfer left it when it comes back.
    void set_read_only(bool read_only) override;
    bool is_read_only() const override { return active().is_read_only(); }
    void set_focus() override { active().set_focus(); }

  private:
    EditorText& active() const { return large_ ? *large_ : normal_; }

    EditorText& normal_;
    std::unique_ptr<LargeProgram> large_;
    std::function<void(LargeProgram*)> listener_;
};

}  // namespace perfora
