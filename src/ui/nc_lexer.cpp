/*
 * Turns a byte range that Scintilla wants coloured into one style byte per text byte. styleText
 * widens the range to whole lines, copies the text out in blocks, has style_line fill a parallel
 * array, and hands that array back with one message per block. style_line carries no state from
 * one line to the next, so a range may begin at any line. The description, colour and font
 * functions tell QScintilla how each style number looks.
 */
#include "ui/nc_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "nc/nc_characters.h"
#include "nc/nc_tokenizer.h"

namespace perfora {
namespace {

// Text is fetched and styled in blocks of whole lines of about this size: a jump into a long
// program styles a lot at once, and one Scintilla round trip per line would dominate.
constexpr long kBlockBytes = 64 * 1024;

// The range is half open: from == to writes nothing, as for a word without a value. Style has char
// as its underlying type, so one style is exactly one byte of the array.
void fill(char* styles, std::size_t from, std::size_t to, NcLexer::Style style) {
    std::memset(styles + from, style, to - from);
}

}  // namespace

NcLexer::NcLexer(QObject* parent) : QsciLexerCustom(parent) {}

// QScintilla takes an empty description to mean that the style number is unused, so a style added
// to the enum needs a case here before its colour and font are applied.
QString NcLexer::description(int style) const {
    switch (style) {
        case kDefault:
            return "Default";
        case kAddress:
            return "Address letter";
        case kValue:
            return "Value";
        case kComment:
            return "Comment";
        case kPercent:
            return "Percent sign";
        case kProgramNumber:
            return "Program number";
        case kSequenceNumber:
            return "Sequence number";
        default:
            return {};
    }
}

QColor NcLexer::defaultColor(int style) const {
    // Dark colours on white, each well above 4.5:1 contrast: the tablet is read in a bright
    // workshop, often at an angle.
    switch (style) {
        case kAddress:
            return QColor(0x00, 0x00, 0xb0);
        case kValue:
            return QColor(0x00, 0x00, 0x00);
        case kComment:
            return QColor(0x00, 0x70, 0x00);
        case kPercent:
            return QColor(0xa0, 0x00, 0xa0);
        case kProgramNumber:
            return QColor(0xa0, 0x40, 0x00);
        case kSequenceNumber:
            return QColor(0x60, 0x60, 0x60);
        default:
            return QColor(0x00, 0x00, 0x00);
    }
}

QColor NcLexer::defaultPaper(int) const {
    return QColor(0xff, 0xff, 0xff);
}

QFont NcLexer::defaultFont(int) const {
    return editor_font();
}

QFont NcLexer::editor_font() {
    // fontconfig substitutes Liberation Mono, which has the same metrics.
    QFont font("Courier New", 18);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// `styles` must have room for line.size() bytes; nothing is written beyond them. For "N100 G01",
// bytes 0 to 3 become kSequenceNumber, byte 4 stays kDefault, byte 5 is kAddress and bytes 6 and 7
// are kValue.
void NcLexer::style_line(std::string_view line, char* styles) {
    const std::size_t n = line.size();
    // The caller reuses its array from block to block, so old styles must be overwritten here;
    // blanks and tokens without a colour then need no code of their own.
    fill(styles, 0, n, kDefault);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    // "%" alone, or a header such as "%_N_PART_MPF": the tape start mark, the whole line.
    if (line[first] == '%') {
        fill(styles, first, n, kPercent);
        return;
    }
    NcTokenizer tokenizer(line, kEditorSyntax);
    for (NcToken token; tokenizer.next(token);) {
        const std::size_t at = token.begin;
        switch (token.kind) {
            case NcTokenKind::kComment:
                fill(styles, at, at + token.text.size(), kComment);
                break;
            case NcTokenKind::kPercent:
                styles[at] = kPercent;
                break;
            case NcTokenKind::kWord: {
                const std::string_view value = token.value;
                // An O or N whose value is empty or starts with something other than a digit, such
                // as a sign, falls through to the ordinary word colours below.
                if ((token.letter == 'O' || token.letter == 'N') && !value.empty() &&
                    is_nc_digit(value.front())) {
                    // The program or sequence number is its digits; a point after them is text.
                    std::size_t digits = 1;
                    while (digits < value.size() && is_nc_digit(value[digits]))
                        ++digits;
                    // The 1 is the letter itself: for a value of "100" digits is 3, so four bytes
                    // are filled.
                    fill(styles, at, at + 1 + digits,
                         token.letter == 'O' ? kProgramNumber : kSequenceNumber);
                    break;
                }
                styles[at] = kAddress;
                fill(styles, at + 1, at + 1 + value.size(), kValue);
                break;
            }
            default:
                // A keyword (GOTO, IF, FMAX), a macro variable, brackets and other text.
                break;
        }
    }
}

void NcLexer::styleText(int start, int end) {
    QsciScintilla* sci = editor();
    // editor() is null while the lexer is attached to no editor.
    if (!sci || end <= start) return;
    const long length = sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long stop_request = std::min<long>(end, length);
    if (stop_request <= start) return;
    const long first_line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    const long last_line =
        sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, stop_request - 1);
    // Scintilla can answer -1 for a line past the last one; the document's length then stands in,
    // so last_line + 1 is a valid stop even at the end of the text.
    const auto line_start = [sci, length](long line) {
        const long pos = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                            static_cast<unsigned long>(line));
        return pos < 0 ? length : pos;
    };
    long pos = line_start(first_line);
    const long stop = line_start(last_line + 1);

    std::string text;
    std::vector<char> styles;
    while (pos < stop) {
        long block_end = stop;
        // A block ends at the start of the line after the one holding byte pos + kBlockBytes, so
        // no line is split between two calls of style_line. If that line runs from 65530 to 65550
        // and pos is 0, the block is 65550 bytes: slightly over the target, and always past pos.
        if (stop - pos > kBlockBytes) {
            const long line =
                sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos + kBlockBytes);
            block_end = std::min(stop, line_start(line + 1));
        }
        const auto size = static_cast<std::size_t>(block_end - pos);
        text.resize(size);
        // Scintilla writes a closing NUL after the bytes asked for; it lands on the string's own
        // terminator, so `size` characters are enough.
        sci->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, pos, block_end, text.data());
        styles.resize(size);
        std::size_t line_begin = 0;
        while (line_begin < size) {
            std::size_t line_stop = line_begin;
            while (line_stop < size && text[line_stop] != '\r' && text[line_stop] != '\n')
                ++line_stop;
            style_line(std::string_view(text).substr(line_begin, line_stop - line_begin),
                       styles.data() + line_begin);
            // Takes the whole run of CR and LF at once, so empty lines are passed over here too.
            // Each byte needs a style because the array is sent in full.
            while (line_stop < size && (text[line_stop] == '\r' || text[line_stop] == '\n'))
                styles[line_stop++] = kDefault;
            line_begin = line_stop;
        }
        // Sets the position from which SCI_SETSTYLINGEX applies its bytes, so it must come before
        // that message in every block.
        startStyling(pos);
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<uintptr_t>(size),
                           styles.data());
        pos = block_end;
    }
}

}  // namespace perfora
