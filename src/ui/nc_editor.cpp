#include "ui/nc_editor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QToolTip>
#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "text/code_page.h"
#include "text/text_buffer.h"
#include "ui/long_line_cutter.h"
#include "ui/nc_lexer.h"

namespace perfora {
namespace {

constexpr int kNumberMargin = 0;
constexpr int kMarkerMargin = 1;
constexpr int kMarkerMarginWidth = 26;
constexpr int kMinNumberDigits = 3;
constexpr int kSendArrowMarker = 1;
constexpr int kSendLineMarker = 2;
constexpr unsigned kSendMarkers = (1u << kSendArrowMarker) | (1u << kSendLineMarker);
constexpr int kCaretWidth = 3;
// Lines kept between the caret and the top or bottom edge: the line being sent always shows
// the lines around it.
constexpr int kCaretSlopLines = 3;
// Room beyond the file's size when the document is sized for a load: the line end a file
// without one at its end gets, and Scintilla grows its buffer when the gap is filled exactly.
constexpr unsigned long kAllocateSlack = 4096;

const QColor kPaper(0xff, 0xff, 0xff);
const QColor kInk(0x00, 0x00, 0x00);
const QColor kMarginPaper(0xe8, 0xe8, 0xe8);
const QColor kMarginInk(0x50, 0x50, 0x50);
const QColor kSelectionPaper(0x30, 0x60, 0xc0);
const QColor kSelectionInk(0xff, 0xff, 0xff);
const QColor kSendLinePaper(0xff, 0xe0, 0x70);
const QColor kSendArrowFill(0x00, 0xa0, 0x00);
const QColor kSendArrowOutline(0x00, 0x50, 0x00);

// A report passes when its flags share a bit with the mask, and every report of a change carries
// the bit of who made it (user, undo, redo): only the bits of the reports before a change.
constexpr unsigned long kReportedModifications =
    QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;

QAccessibleInterface* plain_accessible(const QString& class_name, QObject* object) {
    if (!object->isWidgetType() ||
        class_name != QLatin1String(NcEditor::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

int decimal_digits(long value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

// Lifts the read-only flag for the core's own edits: a program being sent is read-only for the
// operator, yet the core still writes to it, as it does to TextBuffer.
class NcEditor::Writable {
  public:
    explicit Writable(NcEditor& editor)
        : editor_(editor), was_read_only_(editor.sci(SCI_GETREADONLY) != 0) {
        if (was_read_only_) editor_.sci(SCI_SETREADONLY, 0);
    }
    ~Writable() {
        if (was_read_only_) editor_.sci(SCI_SETREADONLY, 1);
    }
    Writable(const Writable&) = delete;
    Writable& operator=(const Writable&) = delete;

  private:
    NcEditor& editor_;
    bool was_read_only_;
};

NcEditor::NcEditor(QWidget* parent) : QsciScintilla(parent), lexer_(new NcLexer(this)) {
    // Annotations stay hidden so that showing a document needs no pass over its lines.
    setAnnotationDisplay(AnnotationHidden);
    setColor(kInk);
    setPaper(kPaper);
    setCaretWidth(kCaretWidth);
    setSelectionBackgroundColor(kSelectionPaper);
    setSelectionForegroundColor(kSelectionInk);
    setScrollWidth(1);
    setScrollWidthTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    sci(SCI_SETPASTECONVERTENDINGS, 1);
    sci(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    sci(SCI_SETYCARETPOLICY, CARET_SLOP | CARET_STRICT | CARET_EVEN, kCaretSlopLines);

    setMarginType(kNumberMargin, NumberMargin);
    setMarginMarkerMask(kNumberMargin, 0);
    setMarginType(kMarkerMargin, SymbolMargin);
    setMarginWidth(kMarkerMargin, kMarkerMarginWidth);
    // Only the arrow goes into the margin; the line marker, in no margin's mask, paints the
    // line's background instead.
    setMarginMarkerMask(kMarkerMargin, 1 << kSendArrowMarker);
    markerDefine(RightArrow, kSendArrowMarker);
    setMarkerBackgroundColor(kSendArrowFill, kSendArrowMarker);
    setMarkerForegroundColor(kSendArrowOutline, kSendArrowMarker);
    markerDefine(Background, kSendLineMarker);
    setMarkerBackgroundColor(kSendLinePaper, kSendLineMarker);

    // A finger pans the text; the mouse keeps selecting it.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);

    // QScintilla answers every report of an insertion or deletion, and every caret move its
    // accessible hears of, by counting the characters from the start of the document (and by
    // copying the inserted text twice): a third of a second per keystroke at the end of a 100 MB
    // program, and a load in chunks quadratic in the program's size. Those reports stay off, the
    // reports before a change stand in for them, and the editor has an accessible of its own.
    static const bool accessible_installed = [] {
        QAccessible::installFactory(plain_accessible);
        return true;
    }();
    Q_UNUSED(accessible_installed);
    sci(SCI_SETMODEVENTMASK, kReportedModifications);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &NcEditor::note_modification);
    connect(this, &QsciScintilla::modificationAttempted, this, &NcEditor::explain_read_only);

    apply_look();
    show_new_document(false, false);
}

NcEditor::~NcEditor() = default;

// ---------------------------------------------------------------------------------------------
// Documents

void* NcEditor::current_document() const {
    return SendScintillaPtrResult(SCI_GETDOCPOINTER);
}

void NcEditor::show_new_document(bool plain, bool utf8) {
    // A document swapped in sends no report of its own, even when it stays empty.
    emit about_to_change();
    auto* document = reinterpret_cast<void*>(sci(
        SCI_CREATEDOCUMENT, 0, plain ? SC_DOCUMENTOPTION_STYLES_NONE : SC_DOCUMENTOPTION_DEFAULT));
    SendScintilla(SCI_SETDOCPOINTER, 0, document);
    // The view holds the only reference now: the document goes when the next one is shown.
    SendScintilla(SCI_RELEASEDOCUMENT, 0, document);
    plain_ = plain;
    send_marker_line_ = -1;
    requested_ = {};
    set_document_mode(utf8);
    adopt_document();
}

void NcEditor::adopt_document() {
    // Line ends and the lexer belong to the document in Scintilla, not to the view: every
    // document shown gets them again. So does the read-only flag, once the text is in.
    sci(SCI_SETEOLMODE, SC_EOL_CRLF);
    use_lexer(!plain_);
    if (plain_) {
        // The null lexer marks a document without styles as styled at once; with no lexer at
        // all Scintilla would keep asking for styles that nobody sets.
        sci(SCI_SETLEXER, SCLEX_NULL);
    }
    sci(SCI_SETIDLESTYLING, plain_ ? SC_IDLESTYLING_NONE : SC_IDLESTYLING_TOVISIBLE);
    margin_digits_ = 0;
    update_line_number_margin();
}

void NcEditor::set_document_mode(bool utf8) {
    sci(SCI_SETCODEPAGE, utf8 ? SC_CP_UTF8 : 0);
    if (utf8 && (sci(SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF16) == 0)
        sci(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
}

void NcEditor::use_lexer(bool on) {
    if (on == lexer_on_) return;
    // Attaching restyles the document at once, so it happens while the document is empty.
    setLexer(on ? lexer_ : nullptr);
    lexer_on_ = on;
    apply_look();
}

void NcEditor::apply_look() {
    const QFont font = NcLexer::editor_font();
    if (!lexer_on_) {
        // Detaching the lexer resets every style; QScintilla takes these only without a lexer.
        setColor(kInk);
        setPaper(kPaper);
        setFont(font);
    }
    setMarginsFont(font);
    setMarginsBackgroundColor(kMarginPaper);
    setMarginsForegroundColor(kMarginInk);
    margin_digits_ = 0;
    update_line_number_margin();
}

void NcEditor::update_line_number_margin() {
    // Called after every change of the text: a digit more or less is all that matters.
    const int digits = std::max(kMinNumberDigits, decimal_digits(sci_lines()));
    if (digits == margin_digits_) return;
    margin_digits_ = digits;
    setMarginWidth(kNumberMargin, QString(digits + 1, QChar('9')));
}

void NcEditor::note_modification(int, int type, const char*, int, int, int, int, int, int, int) {
    if ((type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) == 0) return;
    requested_ = {};
    emit about_to_change();
    if (change_pending_) return;
    change_pending_ = true;
    QMetaObject::invokeMethod(this, &NcEditor::report_text_change, Qt::QueuedConnection);
}

void NcEditor::report_text_change() {
    // QScintilla's own signals, once per round of the event loop instead of once per change.
    change_pending_ = false;
    emit textChanged();
    const int lines = sci_lines();
    if (lines == reported_lines_) return;
    reported_lines_ = lines;
    update_line_number_margin();
    emit linesChanged();
}

void NcEditor::load_file(const std::string& path) {
    std::error_code error;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, error);
    const unsigned long size_hint = error ? 0 : static_cast<unsigned long>(file_bytes);
    const bool plain = size_hint > kPlainDocumentBytes;

    // The shown document stays alive until the new text is complete, and comes back when the
    // file cannot be read. Nothing changes before the file delivers its first bytes, so a file
    // that cannot be opened leaves the editor exactly as it was.
    void* const old_document = current_document();
    const bool old_plain = plain_;
    const long old_anchor = sci(SCI_GETANCHOR);
    const long old_caret = sci(SCI_GETCURRENTPOS);
    const long old_first_line = sci(SCI_GETFIRSTVISIBLELINE);
    const int old_marker_line = send_marker_line_;
    bool started = false;
    std::string whole;

    // The new text's cut lines replace the shown ones only once the load has succeeded.
    CutLines cut;
    LongLineCutter cutter(*this, cut);
    const auto append = [this](std::string_view bytes) {
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    };
    const auto start = [&] {
        started = true;
        SendScintilla(SCI_ADDREFDOCUMENT, 0, old_document);
        show_new_document(plain, false);
        sci(SCI_SETUNDOCOLLECTION, 0);
        // Sized for the whole text up front: the appends then never move it.
        sci(SCI_ALLOCATE, size_hint + kAllocateSlack);
        if (load_append_ == LoadAppend::kWholeText) whole.reserve(size_hint);
    };
    const auto roll_back = [&] {
        SendScintilla(SCI_SETDOCPOINTER, 0, old_document);
        SendScintilla(SCI_RELEASEDOCUMENT, 0, old_document);
        plain_ = old_plain;
        adopt_document();
        sci(SCI_SETSEL, old_anchor, old_caret);
        sci(SCI_SETFIRSTVISIBLELINE, old_first_line);
        send_marker_line_ = old_marker_line;
    };

    TextEncoding encoding = TextEncoding::kAnsi;
    ControlBytes controls;
    try {
        encoding = read_text_file(path, true, [&](std::string_view chunk) {
            if (!started) start();
            controls.feed(chunk);
            if (load_append_ == LoadAppend::kWholeText) {
                whole.append(chunk);
            } else {
                cutter.feed(chunk);
            }
        });
        if (!started) start();
        if (!whole.empty()) {
            cutter.feed(whole);
            std::string().swap(whole);
        }
        cutter.finish();
        if (doc_length() > 0 && !ends_with_line_end()) append("\r\n");
        if (sci(SCI_GETSTATUS) == SC_STATUS_BADALLOC) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        sci(SCI_SETSTATUS, SC_STATUS_OK);
        std::string().swap(whole);
        if (started) roll_back();
        throw FileError("Not enough memory to load file \"" + path + "\".");
    } catch (...) {
        if (started) roll_back();
        throw;
    }

    utf8_ = encoding != TextEncoding::kAnsi;
    encoding_ = encoding;
    control_bytes_ = controls;
    set_document_mode(utf8_);
    cut.count_units(utf8_);
    cut_ = std::move(cut);
    sci(SCI_EMPTYUNDOBUFFER);
    // No history while a line is cut: an undo would bring back text the cut lines no longer
    // match.
    sci(SCI_SETUNDOCOLLECTION, cut_.empty() ? 1 : 0);
    sci(SCI_SETSAVEPOINT);
    apply_read_only();
    sci(SCI_GOTOPOS, 0);
    modified_ = false;
    SendScintilla(SCI_RELEASEDOCUMENT, 0, old_document);
    update_line_number_margin();
}

void NcEditor::save_file(const std::string& path) const {
    // Lines go out as the document holds them: the file's own 8-bit bytes, or UTF-8.
    const int count = line_count();
    int next = 0;
    write_text_file(path, encoding_, !utf8_, [&](std::string& out) {
        if (next >= count) return false;
        if (const CutLines::Line* cut = cut_line(next)) {
            out = cut->bytes;
            ++next;
            return true;
        }
        const long from = line_start(next);
        const long to = line_end(next);
        out.resize(static_cast<std::size_t>(to - from));
        if (to > from) SendScintilla(SCI_GETTEXTRANGE, from, to, out.data());
        ++next;
        return true;
    });
}

void NcEditor::clear() {
    // A fresh document rather than deleting the text: no copy of a big program in the undo
    // history, and colouring comes back for whatever is typed next.
    // A fresh document has no history either, and no cut line.
    cut_.clear();
    show_new_document(false, utf8_);
    apply_read_only();
}

// ---------------------------------------------------------------------------------------------
// Lines

int NcEditor::sci_lines() const {
    return static_cast<int>(sci(SCI_GETLINECOUNT));
}

long NcEditor::doc_length() const {
    return sci(SCI_GETLENGTH);
}

bool NcEditor::ends_with_line_end() const {
    const long size = doc_length();
    if (size == 0) return false;
    const auto last = static_cast<char>(sci(SCI_GETCHARAT, static_cast<unsigned long>(size - 1)));
    return last == '\n' || last == '\r';
}

long NcEditor::line_start(int sci_line) const {
    return sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(sci_line));
}

long NcEditor::line_end(int sci_line) const {
    return sci(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(sci_line));
}

std::string NcEditor::raw_text(long from, long to) const {
    std::string out(static_cast<std::size_t>(std::max(0L, to - from)), '\0');
    if (to > from) SendScintilla(SCI_GETTEXTRANGE, from, to, out.data());
    return out;
}

std::string NcEditor::whole_text() const {
    if (cut_.empty()) return raw_text(0, doc_length());
    std::string out;
    long from = 0;
    for (const auto& [l, cut] : cut_.lines()) {
        out += raw_text(from, line_start(l));
        out += cut.bytes;
        from = line_end(l);
    }
    out += raw_text(from, doc_length());
    return out;
}

void NcEditor::replace_bytes(long position, long replaced, const std::string& text) {
    requested_ = {};
    Writable writable(*this);
    sci(SCI_SETTARGETRANGE, static_cast<unsigned long>(position), position + replaced);
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.data());
}

std::string NcEditor::to_utf8(std::string text) const {
    // Plain ASCII is the same in both, and needs no second copy: text() of a program of tens
    // of megabytes is taken on the window's thread.
    if (utf8_ || ascii_prefix_length(text) == text.size()) return text;
    return ansi_to_utf8(text);
}

std::string NcEditor::to_document(std::string_view utf8) const {
    return utf8_ ? std::string(utf8) : utf8_to_ansi(utf8);
}

int NcEditor::line_count() const {
    // Scintilla counts the empty line after a final line end; the core does not.
    const long size = doc_length();
    if (size == 0) return 0;
    const int lines = sci_lines();
    return line_start(lines - 1) == size ? lines - 1 : lines;
}

std::string NcEditor::line(int n) const {
    if (n < 1 || n > line_count()) return {};
    if (const CutLines::Line* cut = cut_line(n - 1)) return to_utf8(cut->bytes);
    return to_utf8(raw_text(line_start(n - 1), line_end(n - 1)));
}

std::string NcEditor::shown_text(int sci_line, std::string bytes) {
    if (!CutLines::too_long(bytes.size())) return bytes;
    std::string shown = CutLines::shown_line(bytes);
    cut_.add(sci_line, std::move(bytes), utf8_);
    return shown;
}

void NcEditor::replace_line(int n, const std::string& text) {
    if (n < 1 || n > line_count()) return;
    const int l = n - 1;
    const bool had_cut_lines = !cut_.empty();
    cut_.erase(l);
    std::string replacement = shown_text(l, to_document(text));
    // A last line without a line end gets one, or an empty replacement would lose the line.
    if (l == sci_lines() - 1) replacement += "\r\n";
    replace_bytes(line_start(l), line_end(l) - line_start(l), replacement);
    follow_cut_lines(had_cut_lines);
}

void NcEditor::insert_line(int n, const std::string& text) {
    const int count = line_count();
    n = std::clamp(n, 1, count + 1);
    if (n == count + 1) {
        append_lines({text});
        return;
    }
    const bool had_cut_lines = !cut_.empty();
    cut_.shift(n - 1, 1);
    replace_bytes(line_start(n - 1), 0, shown_text(n - 1, to_document(text)) + "\r\n");
    follow_cut_lines(had_cut_lines);
}

void NcEditor::delete_line(int n) {
    if (n < 1 || n > line_count()) return;
    const long from = line_start(n - 1);
    const long to = n < sci_lines() ? line_start(n) : doc_length();
    const bool had_cut_lines = !cut_.empty();
    cut_.erase(n - 1);
    cut_.shift(n, -1);
    replace_bytes(from, to - from, {});
    follow_cut_lines(had_cut_lines);
}

void NcEditor::append_lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const bool had_cut_lines = !cut_.empty();
    std::string block;
    if (doc_length() > 0 && !ends_with_line_end()) block = "\r\n";
    // The first line appended becomes the document's line line_count(), counted from 0.
    int next = line_count();
    for (const std::string& l : lines) {
        block += shown_text(next++, to_document(l));
        block += "\r\n";
    }
    requested_ = {};
    {
        Writable writable(*this);
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(block.size()), block.data());
    }
    follow_cut_lines(had_cut_lines);
}

std::string NcEditor::text() const {
    std::string all = whole_text();
    if (all.ends_with("\r\n")) all.resize(all.size() - 2);
    return to_utf8(std::move(all));
}

// ---------------------------------------------------------------------------------------------
// Offsets. In the 8-bit document a byte is a character and a UTF-16 unit; in the UTF-8
// document Scintilla's UTF-16 line index gives a line's offset in O(log n) and only the part of
// one line is counted. A cut line counts whole: the lines below it add what it hides, and a
// column in its hidden part has no place in the document but the end of the part shown.

long NcEditor::document_units_at_line_start(int sci_line) const {
    if (!utf8_) return line_start(sci_line);
    return sci(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(sci_line),
               SC_LINECHARACTERINDEX_UTF16);
}

long NcEditor::units_at_line_start(int sci_line) const {
    const long units = document_units_at_line_start(sci_line);
    return cut_.empty() ? units : units + cut_.hidden_units_before(sci_line);
}

int NcEditor::line_at_units(long units) const {
    long hidden = 0;
    for (const auto& [l, cut] : cut_.lines()) {
        const long start = document_units_at_line_start(l) + hidden;
        if (units < start) break;
        // An offset on the line's CR LF is the line's too.
        if (units < start + cut.units + 2) return l;
        hidden += cut.units - CutLines::document_units(cut);
    }
    const long in_document = units - hidden;
    return static_cast<int>(
        utf8_ ? sci(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(in_document),
                    SC_LINECHARACTERINDEX_UTF16)
              : sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(in_document)));
}

int NcEditor::line_units(int sci_line) const {
    if (const CutLines::Line* cut = cut_line(sci_line)) return static_cast<int>(cut->units);
    const long from = line_start(sci_line);
    const long to = line_end(sci_line);
    if (!utf8_) return static_cast<int>(to - from);
    return static_cast<int>(sci(SCI_COUNTCODEUNITS, static_cast<unsigned long>(from), to));
}

long NcEditor::units_at(long position) const {
    if (!utf8_ && cut_.empty()) return position;
    const auto l =
        static_cast<int>(sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const long from = line_start(l);
    long column = utf8_ ? sci(SCI_COUNTCODEUNITS, static_cast<unsigned long>(from), position)
                        : position - from;
    if (const CutLines::Line* cut = cut_line(l)) {
        // The marker is no text: inside it is the end of the part shown, after it the line end.
        const long end = line_end(l);
        column =
            position >= end ? cut->units + (position - end) : std::min(column, cut->shown_units);
    }
    return units_at_line_start(l) + column;
}

long NcEditor::total_units() const {
    // Every line counts its line end, the last one too when the document lacks it.
    return units_at(doc_length()) + (doc_length() > 0 && !ends_with_line_end() ? 2 : 0);
}

long NcEditor::position_in_line(int sci_line, int column) const {
    const long from = line_start(sci_line);
    column = std::clamp(column, 0, line_units(sci_line));
    if (const CutLines::Line* cut = cut_line(sci_line)) {
        if (column == cut->units) return line_end(sci_line);
        column = std::min(column, static_cast<int>(cut->shown_units));
    }
    if (!utf8_) return from + column;
    if (column == 0) return from;
    return sci(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(from), column);
}

long NcEditor::position_at(int offset) const {
    const TextPosition p = position_of(offset);
    if (p.line > line_count()) return doc_length();
    return position_in_line(p.line - 1, p.column);
}

int NcEditor::offset_of(TextPosition position) const {
    if (position.line < 1) return 0;
    const int count = line_count();
    const int before = std::min(position.line, count + 1) - 1;  // lines counted whole
    const long base = before < sci_lines() ? units_at_line_start(before) : total_units();
    const int column =
        position.line <= count ? std::clamp(position.column, 0, line_units(position.line - 1)) : 0;
    return static_cast<int>(base + column);
}

TextPosition NcEditor::position_of(int offset) const {
    const int count = line_count();
    if (count == 0) return {1, 0};
    offset = std::max(offset, 0);
    const long clamped = std::min<long>(offset, units_at(doc_length()));
    const int l = line_at_units(clamped);
    if (l >= count) return {count + 1, 0};
    const long column = offset - units_at_line_start(l);
    const int units = line_units(l);
    // An offset on a line's CR LF counts as the end of that line.
    if (column <= units + 1) return {l + 1, static_cast<int>(std::min<long>(column, units))};
    return {count + 1, 0};
}

// ---------------------------------------------------------------------------------------------
// Caret and selection

TextPosition NcEditor::caret() const {
    // The caret the core put into the hidden part of a cut line stands at the end of the part
    // shown, yet reads back where it was put.
    if (!cut_.empty() && requested_selection_stands())
        return position_of(requested_.start + requested_.length);
    const long position = sci(SCI_GETCURRENTPOS);
    const auto l =
        static_cast<int>(sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    return {l + 1, static_cast<int>(units_at(position) - units_at_line_start(l))};
}

void NcEditor::set_caret(TextPosition position) {
    const int count = line_count();
    const int l = std::clamp(position.line, 1, std::max(1, count)) - 1;
    requested_ = {};
    const long caret = position_in_line(l, position.column);
    sci(SCI_GOTOPOS, static_cast<unsigned long>(caret));
    if (cut_line(l)) {
        const int offset = offset_of({l + 1, position.column});
        requested_ = {caret, caret, offset, 0};
    }
    if (read_only_) move_send_marker(l);
}

bool NcEditor::requested_selection_stands() const {
    return requested_.anchor >= 0 && sci(SCI_GETANCHOR) == requested_.anchor &&
           sci(SCI_GETCURRENTPOS) == requested_.caret;
}

int NcEditor::selection_start() const {
    if (requested_selection_stands()) return requested_.start;
    return static_cast<int>(units_at(sci(SCI_GETSELECTIONSTART)));
}

int NcEditor::selection_length() const {
    if (requested_selection_stands()) return requested_.length;
    return static_cast<int>(units_at(sci(SCI_GETSELECTIONEND)) -
                            units_at(sci(SCI_GETSELECTIONSTART)));
}

void NcEditor::select(int start, int length) {
    const long total = total_units();
    const long from = std::clamp<long>(start, 0, total);
    const long size = std::clamp<long>(length, 0, total - from);
    const long anchor = position_at(static_cast<int>(from));
    const long caret = position_at(static_cast<int>(from + size));
    sci(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    requested_ = {anchor, caret, static_cast<int>(from), static_cast<int>(size)};
}

std::string NcEditor::selected_text() const {
    if (cut_.empty())
        return to_utf8(raw_text(sci(SCI_GETSELECTIONSTART), sci(SCI_GETSELECTIONEND)));
    // Line by line, so that a cut line gives what the selection holds of the whole line.
    const int start = selection_start();
    const TextPosition from = position_of(start);
    const TextPosition to = position_of(start + selection_length());
    std::string out;
    for (int n = from.line; n <= to.line && n <= line_count(); ++n) {
        const std::string l = line(n);
        const std::size_t begin = n == from.line ? utf8_byte_of_column(l, from.column) : 0;
        const std::size_t end = n == to.line ? utf8_byte_of_column(l, to.column) : l.size();
        out.append(l, begin, end - begin);
        if (n != to.line) out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Read-only and the send marker

void NcEditor::set_read_only(bool read_only) {
    read_only_ = read_only;
    apply_read_only();
    if (!read_only) remove_send_marker();
}

void NcEditor::apply_read_only() {
    setReadOnly(read_only_ || !cut_.empty());
}

void NcEditor::follow_cut_lines(bool had_cut_lines) {
    const bool has_cut_lines = !cut_.empty();
    if (has_cut_lines == had_cut_lines) return;
    // No history while a line is cut (an undo would bring back text the cut lines no longer
    // match), and none from before or during that time once the last one is gone.
    sci(SCI_EMPTYUNDOBUFFER);
    sci(SCI_SETUNDOCOLLECTION, has_cut_lines ? 0 : 1);
    apply_read_only();
}

void NcEditor::explain_read_only() {
    // The core's lock during a transfer needs no word; a cut line is not obvious when it is
    // far from the caret.
    if (read_only_ || cut_.empty()) return;
    const int first = cut_.lines().begin()->first + 1;
    const QString notice =
        QString(
            "Line %1 is longer than %2 KB: it is shown cut, and it is sent and saved whole. "
            "A program with such a line cannot be edited here.")
            .arg(first)
            .arg(CutLines::kMaxShownBytes / 1024);
    const long caret = sci(SCI_GETCURRENTPOS);
    const QPoint at(static_cast<int>(sci(SCI_POINTXFROMPOSITION, 0, caret)),
                    static_cast<int>(sci(SCI_POINTYFROMPOSITION, 0, caret)));
    QToolTip::showText(viewport()->mapToGlobal(at), notice, this);
}

void NcEditor::set_focus() {
    setFocus(Qt::OtherFocusReason);
}

void NcEditor::move_send_marker(int sci_line) {
    remove_send_marker();
    markerAdd(sci_line, kSendArrowMarker);
    markerAdd(sci_line, kSendLineMarker);
    send_marker_line_ = sci_line;
}

void NcEditor::remove_send_marker() {
    if (send_marker_line_ < 0) return;
    if (markersAtLine(send_marker_line_) & kSendMarkers) {
        markerDelete(send_marker_line_, kSendArrowMarker);
        markerDelete(send_marker_line_, kSendLineMarker);
    } else {
        // The core edited lines above it and the marker moved with its line: this looks at
        // every line, which only happens then.
        markerDeleteAll(kSendArrowMarker);
        markerDeleteAll(kSendLineMarker);
    }
    send_marker_line_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Input

void NcEditor::keyPressEvent(QKeyEvent* event) {
    // NC words are upper case; the controls reject or misread lower-case letters.
    const QString text = event->text();
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && text.size() == 1 && text[0].isLower() && text[0].toUpper() != text[0]) {
        QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(),
                        QString(text[0].toUpper()), event->isAutoRepeat(), event->count());
        QsciScintilla::keyPressEvent(&upper);
        event->setAccepted(upper.isAccepted());
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void NcEditor::keyReleaseEvent(QKeyEvent* event) {
    QsciScintilla::keyReleaseEvent(event);
    emit key_released();
}

void NcEditor::inputMethodEvent(QInputMethodEvent* event) {
    // An on-screen keyboard commits its text here rather than through key presses.
    const QString commit = event->commitString();
    QString upper = commit;
    for (QChar& c : upper)
        c = c.toUpper();
    if (upper == commit) {
        QsciScintilla::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent copy(event->preeditString(), event->attributes());
    copy.setCommitString(upper, event->replacementStart(), event->replacementLength());
    QsciScintilla::inputMethodEvent(&copy);
    event->setAccepted(copy.isAccepted());
}

QVariant NcEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    // QScintilla answers with the "paragraph" around the caret, found by walking the lines up
    // and down to an empty one. A program has no empty lines: every caret move copied and
    // counted the whole program, which froze the window for a third of a second on 100 MB. The
    // caret's line is all an input method needs.
    switch (query) {
        case Qt::ImSurroundingText:
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            break;
        default:
            return QsciScintilla::inputMethodQuery(query);
    }
    const long caret = sci(SCI_GETCURRENTPOS);
    const auto l = static_cast<int>(sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    const long start = line_start(l);
    const long end = line_end(l);
    const auto text_between = [this](long from, long to) {
        return QString::fromStdString(to_utf8(raw_text(from, to)));
    };
    switch (query) {
        case Qt::ImSurroundingText:
            return text_between(start, end);
        case Qt::ImCursorPosition:
            return static_cast<int>(text_between(start, caret).size());
        case Qt::ImAnchorPosition: {
            const long anchor = std::clamp(sci(SCI_GETANCHOR), start, end);
            return static_cast<int>(text_between(start, anchor).size());
        }
        case Qt::ImCurrentSelection: {
            const long from = std::max(sci(SCI_GETSELECTIONSTART), start);
            const long to = std::min(sci(SCI_GETSELECTIONEND), end);
            return from < to ? text_between(from, to) : QString();
        }
        case Qt::ImTextBeforeCursor:
            return text_between(start, caret);
        default:
            return text_between(caret, end);
    }
}

int NcEditor::text_area_left() const {
    long left = sci(SCI_GETMARGINLEFT);
    const long margins = sci(SCI_GETMARGINS);
    for (long m = 0; m < margins; ++m)
        left += sci(SCI_GETMARGINWIDTHN, static_cast<unsigned long>(m));
    return static_cast<int>(left);
}

void NcEditor::mouseReleaseEvent(QMouseEvent* event) {
    QsciScintilla::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && event->position().x() >= text_area_left())
        emit clicked();
}

bool NcEditor::viewportEvent(QEvent* event) {
    // QScroller moves the content in pixels, while Scintilla's vertical scroll bar counts lines:
    // translate, or a finger's pan of 30 pixels would scroll 30 lines.
    if (event->type() == QEvent::ScrollPrepare) {
        auto* prepare = static_cast<QScrollPrepareEvent*>(event);
        const qreal line_height = static_cast<qreal>(sci(SCI_TEXTHEIGHT, 0));
        prepare->setViewportSize(viewport()->size());
        prepare->setContentPosRange(QRectF(0, 0, horizontalScrollBar()->maximum(),
                                           verticalScrollBar()->maximum() * line_height));
        prepare->setContentPos(
            QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value() * line_height));
        prepare->accept();
        return true;
    }
    if (event->type() == QEvent::Scroll) {
        auto* scroll = static_cast<QScrollEvent*>(event);
        const qreal line_height = static_cast<qreal>(sci(SCI_TEXTHEIGHT, 0));
        horizontalScrollBar()->setValue(qRound(scroll->contentPos().x()));
        verticalScrollBar()->setValue(qRound(scroll->contentPos().y() / line_height));
        return true;
    }
    return QsciScintilla::viewportEvent(event);
}

QByteArray NcEditor::fromMimeData(const QMimeData* source, bool& rectangular) const {
    // Pasted or dropped text gets CR LF line ends and the document's encoding: Windows-1252 in
    // the 8-bit document, where QScintilla itself would use Latin-1 and lose the euro sign.
    QsciScintilla::fromMimeData(source, rectangular);
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return QByteArray::fromStdString(to_document(text.toStdString()));
}

QMimeData* NcEditor::toMimeData(const QByteArray& text, bool rectangular) const {
    // What is copied of a cut line is the line, not what is shown of it.
    if (!cut_.empty()) {
        QMimeData* mime = QsciScintilla::toMimeData({}, rectangular);
        mime->setText(QString::fromStdString(selected_text()));
        return mime;
    }
    QMimeData* mime = QsciScintilla::toMimeData(text, rectangular);
    if (!utf8_) mime->setText(QString::fromStdString(ansi_to_utf8(text.toStdString())));
    return mime;
}

}  // namespace perfora
