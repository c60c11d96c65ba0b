#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

namespace perfora {

// Colours the words of an NC part program: an address letter and its value (G01, X-12.5,
// F200.), comments in round brackets, '%' lines and characters, and the program and sequence
// numbers (O1234, N100). The line is read with the NC tokenizer under kEditorSyntax
// (nc/nc_syntax.h): a ';' is no comment and a run of letters is a keyword, left uncoloured.
// Every rule ends at the line end, so any line can be styled on its own:
// the lexer styles the lines Scintilla asks for and nothing else, which keeps a keystroke cheap
// however long the program is.
class NcLexer : public QsciLexerCustom {
    Q_OBJECT
  public:
    enum Style : char {
        kDefault = 0,
        kAddress = 1,         // the letter of a word: G, X, F
        kValue = 2,           // its number: 01, -12.5, 200.
        kComment = 3,         // ( ... ) up to the closing bracket or the line end
        kPercent = 4,         // '%' and a line that starts with it
        kProgramNumber = 5,   // O1234
        kSequenceNumber = 6,  // N100
    };
    static constexpr int kStyleCount = 7;

    explicit NcLexer(QObject* parent = nullptr);

    const char* language() const override { return "NC"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;

    // Styles the whole lines that hold start .. end.
    void styleText(int start, int end) override;

    // The style of every byte of one line (without its line end) into `styles`.
    static void style_line(std::string_view line, char* styles);

    // The editor's font: large enough to read at arm's length on the tablet.
    static QFont editor_font();
};

}  // namespace perfora
