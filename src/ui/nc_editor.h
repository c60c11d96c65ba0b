#pragma once

#include <Qsci/qsciscintilla.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/editor_text.h"
#include "ui/cut_lines.h"

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

namespace perfora {

class NcLexer;

// The main window's program editor: QScintilla behind the core's EditorText.
//
// The document always holds CR LF line ends, so a linear offset (UTF-16 units, 2 per line end)
// maps onto Scintilla's line index in O(log n) however big the program is. A file without a
// byte-order mark is held as its own Windows-1252 bytes in an 8-bit document and saves back
// byte for byte; a file with a mark is held as UTF-8. Programs above kPlainDocumentBytes load
// into a document without style bytes and are shown uncoloured: that halves the memory and
// keeps a 100 MB program's load under a second.
//
// A line longer than kMaxShownLineBytes is shown cut, its start and a marker, and the whole
// line is kept aside (CutLines): Scintilla would lay it out whole at every paint. Everything
// the core reads (lines, text, offsets, selections, a save) sees the whole line, byte for byte.
// While the text has such a line the operator cannot edit it, since an edit of what is shown
// could not be told apart from the part that is not; the core's own edits keep the lines aside
// in step.
//
// Documents are created and swapped with Scintilla's own messages, behind QsciScintilla's back:
// QsciScintilla::document() and setDocument() are not for this widget.
class NcEditor : public QsciScintilla, public EditorText {
    Q_OBJECT
  public:
    static constexpr std::size_t kPlainDocumentBytes = 20u << 20;
    static constexpr std::size_t kMaxShownLineBytes = CutLines::kMaxShownBytes;

    // How load_file hands the text to Scintilla: each chunk as the reader delivers it (about
    // 4 MB), or the whole text collected first and appended in one call. Chunks are the
    // default; the other exists so the load benchmark can compare the two.
    enum class LoadAppend { kChunks, kWholeText };

    explicit NcEditor(QWidget* parent = nullptr);
    ~NcEditor() override;

    // EditorText
    int line_count() const override;
    std::string line(int n) const override;
    void replace_line(int n, const std::string& text) override;
    void insert_line(int n, const std::string& text) override;
    void delete_line(int n) override;
    void append_lines(const std::vector<std::string>& lines) override;
    std::string text() const override;
    // Also QsciScintilla's clear(): both remove every line.
    void clear() override;

    TextPosition caret() const override;
    void set_caret(TextPosition position) override;

    int selection_start() const override;
    int selection_length() const override;
    void select(int start, int length) override;
    std::string selected_text() const override;
    int offset_of(TextPosition position) const override;
    TextPosition position_of(int offset) const override;

    void load_file(const std::string& path) override;
    ControlBytes control_bytes() const override { return control_bytes_; }
    void save_file(const std::string& path) const override;
    TextEncoding encoding() const override { return encoding_; }

    bool is_text_modified() const override { return modified_; }
    void set_text_modified(bool modified) override { modified_ = modified; }
    void set_read_only(bool read_only) override;
    // The core's lock. The operator cannot edit a text with a cut line whatever it says.
    bool is_read_only() const override { return read_only_; }
    void set_focus() override;

    // QsciScintilla's textChanged() and linesChanged() come once the event loop runs after a
    // change, not from inside it.

    // True while the document has no style bytes (a big program): no colouring then.
    bool is_plain_document() const { return plain_; }
    void set_load_append(LoadAppend mode) { load_append_ = mode; }
    // Keeps the top `pixels` of the widget free of text, for a bar that stands over them: the
    // first line of the program can then still be scrolled into sight below the bar.
    void reserve_top(int pixels) { setViewportMargins(0, pixels, 0, 0); }
    // The lines shown cut: a find judges a match on them by the whole line.
    const CutLines& cut_lines() const { return cut_; }

  signals:
    // A tap (left button release) in the text area.
    void clicked();
    // Every key release, whether or not the key changed anything.
    void key_released();
    // Just before every change of the text, whoever makes it. textChanged() comes later, once
    // per round of the event loop: too late for a reader that must know what it read is gone.
    void about_to_change();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

  private:
    ControlBytes control_bytes_;
    class Writable;

    long sci(unsigned int message, unsigned long w = 0, long l = 0) const {
        return SendScintilla(message, w, l);
    }

    // Documents.
    void* current_document() const;
    void show_new_document(bool plain, bool utf8);
    void adopt_document();
    void set_document_mode(bool utf8);
    void use_lexer(bool on);
    void apply_look();

    // The text in Scintilla's terms: lines counted from 0, positions in bytes.
    int sci_lines() const;
    long doc_length() const;
    bool ends_with_line_end() const;
    long line_start(int sci_line) const;
    long line_end(int sci_line) const;
    std::string raw_text(long from, long to) const;
    // The document's text with every cut line whole.
    std::string whole_text() const;
    void replace_bytes(long position, long replaced, const std::string& text);
    std::string to_utf8(std::string bytes) const;
    std::string to_document(std::string_view utf8) const;

    // Lines too long to show.
    const CutLines::Line* cut_line(int sci_line) const {
        return cut_.empty() ? nullptr : cut_.find(sci_line);
    }
    // The document's text for a line of `bytes` at `sci_line`: the line, or its cut form.
    std::string shown_text(int sci_line, std::string bytes);
    // After an edit or a load: the operator's lock and the undo history follow the cut lines.
    void follow_cut_lines(bool had_cut_lines);
    void apply_read_only();
    // Tells the operator, whose key met a text with a cut line, why nothing changed.
    void explain_read_only();

    // UTF-16 units: the operator's characters, 2 for a line end. They count every cut line
    // whole; the document_ ones count what the document holds.
    long document_units_at_line_start(int sci_line) const;
    long units_at_line_start(int sci_line) const;
    int line_at_units(long units) const;
    int line_units(int sci_line) const;
    long units_at(long position) const;
    long total_units() const;
    long position_at(int offset) const;
    long position_in_line(int sci_line, int column) const;

    void move_send_marker(int sci_line);
    void remove_send_marker();
    void update_line_number_margin();
    void note_modification(int position, int type, const char* text, int length, int added,
                           int line, int fold_now, int fold_before, int token,
                           int annotation_lines);
    void report_text_change();
    int text_area_left() const;

    // The offsets of the last select(), reported while that selection stands: an offset
    // between CR and LF has no place in Scintilla and moves to the line end, yet the core reads
    // back what it asked for, as from TextBuffer.
    struct RequestedSelection {
        long anchor = -1;
        long caret = -1;
        int start = 0;
        int length = 0;
    };
    bool requested_selection_stands() const;

    NcLexer* lexer_;
    CutLines cut_;
    RequestedSelection requested_;
    TextEncoding encoding_ = TextEncoding::kAnsi;
    bool utf8_ = false;
    bool plain_ = false;
    bool lexer_on_ = false;
    bool modified_ = false;
    bool read_only_ = false;
    int send_marker_line_ = -1;
    int margin_digits_ = 0;
    int reported_lines_ = 1;
    bool change_pending_ = false;
    LoadAppend load_append_ = LoadAppend::kChunks;
};

}  // namespace perfora
