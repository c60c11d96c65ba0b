#pragma once

namespace perfora {

// The text of the main window's editor as the rest of the system sees it: QScintilla in the
// GUI, an in-memory buffer in the CLI and in tests.
class EditorText {
  public:
    virtual ~EditorText() = default;
    virtual bool is_text_modified() const = 0;
    virtual void set_text_modified(bool modified) = 0;
};

}  // namespace perfora
