/*
 * Holds NcEditor to the behaviour of TextBuffer: a Pair loads the same bytes into both, the same
 * steps run on both through EditorText, and the results are compared after every step. What just
 * the editor has, such as its Scintilla document, key input, markers, scrolling and colours, is
 * checked directly. Lines above kMaxShownLineBytes have a group of their own, because there the
 * document holds a cut line while line(), text(), offsets and saves still deal with the whole one;
 * shown_line() reads the former and line() the latter. Programs are written as UTF-8 literals and
 * encode() turns them into the file wanted.
 */
#include "ui/nc_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/text_buffer.h"
#include "support/temp_dir.h"
#include "ui/nc_lexer.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// The file of a program in the given encoding, from UTF-8 text with CR LF line ends.
std::string encode(const std::string& utf8, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::kAnsi:
            return utf8_to_ansi(utf8);
        case TextEncoding::kUtf8Bom:
            return kUtf8Bom + utf8;
        case TextEncoding::kUtf16LeBom:
        case TextEncoding::kUtf16BeBom: {
            const bool big = encoding == TextEncoding::kUtf16BeBom;
            const QString text = QString::fromStdString(utf8);
            std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
            for (QChar c : text) {
                // Works on UTF-16 units, so a character beyond the first 65536 is written as its
                // two surrogates. "Ä" is 0x00C4: the high byte is 00 and the low byte C4, which
                // little endian writes as C4 00.
                const char hi = static_cast<char>(c.unicode() >> 8);
                const char lo = static_cast<char>(c.unicode() & 0xFF);
                // Built from two chars rather than a C string, because one of the bytes is often
                // zero and would end it.
                out += big ? std::string{hi, lo} : std::string{lo, hi};
            }
            return out;
        }
    }
    // Reached just for a value outside the enumeration; the cases above all return.
    return {};
}

// Names the encoding in failure traces.
const char* name_of(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::kAnsi:
            return "Windows-1252";
        case TextEncoding::kUtf8Bom:
            return "UTF-8";
        case TextEncoding::kUtf16LeBom:
            return "UTF-16 LE";
        case TextEncoding::kUtf16BeBom:
            return "UTF-16 BE";
    }
    return "?";
}

// The editor and the in-memory reference, loaded from the same file.
struct Pair {
    TempDir dir;
    NcEditor editor;
    TextBuffer reference;

    // Both load from the same path, so the decoding of the file is compared as well as what
    // follows. A second call replaces the file.
    void load(const std::string& file_bytes) {
        const auto path = dir.file("program.nc").string();
        write_file(path, file_bytes);
        editor.load_file(path);
        reference.load_file(path);
    }
};

void expect_same_text(const EditorText& editor, const EditorText& reference) {
    // A different count ends this helper, since a comparison line by line would then say little;
    // the calling test goes on.
    ASSERT_EQ(editor.line_count(), reference.line_count());
    // From 0 to one past the last line, so the answers for lines that do not exist are compared
    // too.
    for (int n = 0; n <= reference.line_count() + 1; ++n)
        EXPECT_EQ(editor.line(n), reference.line(n)) << "line " << n;
    EXPECT_EQ(editor.text(), reference.text());
}

void expect_same_selection(const EditorText& editor, const EditorText& reference) {
    EXPECT_EQ(editor.caret(), reference.caret());
    EXPECT_EQ(editor.selection_start(), reference.selection_start());
    EXPECT_EQ(editor.selection_length(), reference.selection_length());
    EXPECT_EQ(editor.selected_text(), reference.selected_text());
}

std::string describe(TextPosition p) {
    return "{" + std::to_string(p.line) + ", " + std::to_string(p.column) + "}";
}

// The number of lines that carry any marker, and the first of them (counted from 1).
std::pair<int, int> marked_lines(const NcEditor& editor) {
    int count = 0;
    int first = 0;
    for (int l = 0; l < editor.lines(); ++l) {
        // The value is a bit mask of the markers on the line, and zero means none.
        if (editor.markersAtLine(l) == 0) continue;
        // The count is still 0 just for the first marked line. Scintilla counts lines from 0,
        // hence the 1 added; with no marker at all the result is {0, 0}.
        if (count++ == 0) first = l + 1;
    }
    return {count, first};
}

// Tests that depend on geometry, such as scrolling or taps, need the widget laid out and exposed
// first.
void show(QWidget& widget, int width = 600, int height = 400) {
    widget.resize(width, height);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// ---------------------------------------------------------------------------------------------
// The editor against TextBuffer

using Operation = std::function<void(EditorText&)>;

// The steps run in order on one text, so a step sees what the earlier ones left. They take
// EditorText, which lets the same lambda run on the editor and on the reference.
struct Script {
    const char* name;
    std::vector<Operation> steps;
};

TEST(NcEditor, editsMatchTextBufferInBothDocumentModes) {
    // Each script starts from a freshly loaded pair: 8 scripts on 3 programs in 2 encodings make
    // 48 runs. Line numbers taken from line_count() fit whichever program is loaded, including the
    // empty one.
    const std::vector<Script> scripts = {
        {"replace a middle line", {[](EditorText& t) { t.replace_line(2, "N20 G01 Z-5. F100"); }}},
        {"replace the last line with nothing",
         {[](EditorText& t) { t.replace_line(t.line_count(), ""); }}},
        {"replace beyond the text",
         {[](EditorText& t) { t.replace_line(t.line_count() + 1, "X"); },
          [](EditorText& t) { t.replace_line(0, "X"); }}},
        {"insert at the top, inside and after the end",
         {[](EditorText& t) { t.insert_line(1, "%"); },
          [](EditorText& t) { t.insert_line(3, "(Ä €)"); },
          [](EditorText& t) { t.insert_line(t.line_count() + 1, "M30"); },
          [](EditorText& t) { t.insert_line(t.line_count() + 7, ""); },
          [](EditorText& t) { t.insert_line(-3, "O0001"); }}},
        {"delete the first, the last and beyond",
         {[](EditorText& t) { t.delete_line(1); },
          [](EditorText& t) { t.delete_line(t.line_count()); },
          [](EditorText& t) { t.delete_line(t.line_count() + 1); },
          [](EditorText& t) { t.delete_line(0); }}},
        {"delete every line, then insert one",
         {[](EditorText& t) {
              // Relies on an emptied text counting 0 lines; if an empty line remained in the
              // count, the loop would not end.
              while (t.line_count() > 0)
                  t.delete_line(1);
          },
          [](EditorText& t) { t.insert_line(1, "G90"); }}},
        {"append lines, none, and an empty one",
         {[](EditorText& t) {
              // The empty string in the middle is a line of its own, unlike the empty list in the
              // next step.
              t.append_lines({"N100 X1.", "", "N110 Y°"});
          },
          [](EditorText& t) { t.append_lines({}); }, [](EditorText& t) { t.append_lines({""}); }}},
        {"clear, then build a program",
         {[](EditorText& t) { t.clear(); }, [](EditorText& t) { t.insert_line(1, ""); },
          [](EditorText& t) {
              t.append_lines({"G54", "Ö"});
          },
          [](EditorText& t) { t.replace_line(1, "%"); }}},
    };
    // Text that Windows-1252 can hold, so that both modes must agree with the reference.
    const std::vector<std::string> programs = {
        "%\r\nO1234 (ÄÖÜ ß)\r\nN10 G00 X0 Y0 (€ 12,50)\r\nN20 M30\r\n%\r\n",
        "N10 G01 X1.\r\nN20 Y2.",  // no line end after the last line
        "",
    };
    // One encoding for each kind of document: the file's 8-bit characters as they are, and UTF-8.
    for (const TextEncoding encoding : {TextEncoding::kAnsi, TextEncoding::kUtf8Bom}) {
        for (const std::string& program : programs) {
            for (const Script& script : scripts) {
                SCOPED_TRACE(std::string(name_of(encoding)) + ", " + script.name + ", program \"" +
                             program + "\"");
                Pair pair;
                pair.load(encode(program, encoding));
                expect_same_text(pair.editor, pair.reference);
                for (std::size_t step = 0; step < script.steps.size(); ++step) {
                    SCOPED_TRACE("step " + std::to_string(step + 1));
                    script.steps[step](pair.editor);
                    script.steps[step](pair.reference);
                    // Compared after every step, so that a failure names the step that caused it
                    // and not just the script.
                    expect_same_text(pair.editor, pair.reference);
                }
            }
        }
    }
}

TEST(NcEditor, caretAndSelectionMatchTextBuffer) {
    const std::vector<Script> scripts = {
        {"caret inside a line", {[](EditorText& t) {
             // The column counts characters from 0, while the line counts from 1.
             t.set_caret({2, 3});
         }}},
        {"caret clamped",
         {[](EditorText& t) {
              t.set_caret({0, -4});
          },
          [](EditorText& t) {
              t.set_caret({2, 99});
          },
          [](EditorText& t) {
              t.set_caret({99, 1});
          }}},
        {"selection inside a line", {[](EditorText& t) { t.select(2, 3); }}},
        {"selection across line ends", {[](EditorText& t) { t.select(3, 9); }}},
        {"selection of a whole line with its line end", {[](EditorText& t) {
             t.select(t.offset_of({2, 0}), t.offset_of({3, 0}) - t.offset_of({2, 0}));
         }}},
        {"selection of everything", {[](EditorText& t) { t.select(0, 1 << 30); }}},
        {"selection clamped",
         {[](EditorText& t) { t.select(-5, 3); }, [](EditorText& t) { t.select(1 << 20, 4); }}},
        {"empty selection moves the caret", {[](EditorText& t) { t.select(5, 0); }}},
        {"caret after a selection",
         {[](EditorText& t) { t.select(1, 6); },
          [](EditorText& t) {
              t.set_caret({1, 2});
          }}},
    };
    // The second program has an emoji, which is one character but two UTF-16 units and four UTF-8
    // bytes. An editor that counted bytes or characters would differ from the reference there.
    const std::vector<std::pair<TextEncoding, std::string>> programs = {
        {TextEncoding::kAnsi, "N10 G00 X0\r\nÄB (ÖÜ)\r\n€\r\n\r\nN50 M30\r\n"},
        {TextEncoding::kUtf8Bom, "N10 G00 X0\r\nÄB (Ωμ)\r\n😀€\r\n\r\nN50 M30\r\n"},
        {TextEncoding::kUtf8Bom, "A\r\nB"},
        {TextEncoding::kAnsi, ""},
    };
    for (const auto& [encoding, program] : programs) {
        for (const Script& script : scripts) {
            SCOPED_TRACE(std::string(name_of(encoding)) + ", " + script.name + ", program \"" +
                         program + "\"");
            Pair pair;
            pair.load(encode(program, encoding));
            // The steps share one pair, so the clamping of a step starts from the caret or
            // selection of the one before.
            for (const Operation& step : script.steps) {
                step(pair.editor);
                step(pair.reference);
                expect_same_selection(pair.editor, pair.reference);
            }
        }
    }
}

TEST(NcEditor, offsetsCountUtf16UnitsAndTwoForEachLineEnd) {
    struct Case {
        TextEncoding encoding;
        std::string program;
        TextPosition second_line_start;
        int offset;  // of second_line_start
    };
    const std::vector<Case> cases = {
        {TextEncoding::kAnsi, "ÄB\r\nC", {2, 0}, 4},
        {TextEncoding::kUtf8Bom, "ÄB\r\nC", {2, 0}, 4},
        {TextEncoding::kUtf16LeBom, "ÄB\r\nC\r\n", {2, 0}, 4},
        {TextEncoding::kUtf8Bom, "😀Ω\r\nC\r\n", {2, 0}, 5},
        {TextEncoding::kUtf8Bom, "x\r\n\r\n😀😀\r\nZ\r\n", {2, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.encoding)) + " \"" + c.program + "\"");
        Pair pair;
        pair.load(encode(c.program, c.encoding));
        // The two directions must agree with each other at the start of a line before the wider
        // comparison with the reference.
        EXPECT_EQ(pair.editor.offset_of(c.second_line_start), c.offset);
        EXPECT_EQ(pair.editor.position_of(c.offset), c.second_line_start);
        // Every offset, including those on a CR LF and beyond the end, and every position,
        // including clamped ones, as the reference counts them.
        for (int offset = -2; offset <= c.offset + 20; ++offset) {
            EXPECT_EQ(pair.editor.position_of(offset), pair.reference.position_of(offset))
                << "offset " << offset;
        }
        for (int line = -1; line <= pair.reference.line_count() + 2; ++line) {
            for (int column = -1; column <= 6; ++column) {
                EXPECT_EQ(pair.editor.offset_of({line, column}),
                          pair.reference.offset_of({line, column}))
                    << describe({line, column});
            }
        }
    }
}

TEST(NcEditor, selectionBetweenCrAndLfReadsBackUntilItChanges) {
    // Scintilla has no position between CR and LF: the selection starts at the line end, yet
    // reads back as asked for, as from the reference, until the text or the selection changes.
    Pair pair;
    // The units are Ä 0, B 1, CR 2, LF 3, C 4, CR 5, LF 6. A selection from 3 to 6 has both its
    // ends between a CR and its LF.
    pair.load(encode("ÄB\r\nC\r\nD\r\n", TextEncoding::kUtf8Bom));
    for (EditorText* t : std::vector<EditorText*>{&pair.editor, &pair.reference})
        t->select(3, 3);
    expect_same_selection(pair.editor, pair.reference);
    // Both ends move back to the line end, from 3 to 2 and from 6 to 5, so the text is CR, LF and
    // C although start and length still read 3 and 3.
    EXPECT_EQ(pair.editor.selected_text(), "\r\nC");

    // From here on just the editor is edited. The change makes it drop the remembered values and
    // report what Scintilla really has: start 2, length 3.
    pair.editor.replace_line(3, "DD");
    EXPECT_EQ(pair.editor.selection_start(), 2);
    EXPECT_EQ(pair.editor.selection_length(), 3);
    pair.editor.select(3, 3);
    pair.editor.set_caret({1, 2});
    EXPECT_EQ(pair.editor.selection_start(), 2);
    EXPECT_EQ(pair.editor.selection_length(), 0);
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

TEST(NcEditor, loadFile_keepsAnsiBytesAndSavesBackByteIdentical) {
    // The program carries the whole upper half of the byte range, including values for which
    // Windows-1252 has no character. They have to come back unchanged too.
    std::string program = "%\r\nO0001 (";
    for (int b = 0x80; b <= 0xFF; ++b)
        program += static_cast<char>(b);
    program += ")\r\nN10 G01 X-12.5 F200.\r\n%\r\n";
    TempDir dir;
    write_file(dir.file("in.nc"), program);
    NcEditor editor;
    editor.load_file(dir.file("in.nc").string());

    EXPECT_EQ(editor.encoding(), TextEncoding::kAnsi);
    // Held as the file's own bytes, not converted.
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE), 0);
    std::string held(program.size(), '\0');
    // Scintilla puts a zero after the text it copies, which falls on the string's own terminator.
    editor.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, 0, long(held.size()), held.data());
    EXPECT_EQ(held, program);
    EXPECT_EQ(editor.line(2), ansi_to_utf8(program.substr(3, 0x80 + 8)));
    EXPECT_EQ(editor.line_count(), 4);

    editor.save_file(dir.file("out.nc").string());
    EXPECT_EQ(read_file(dir.file("out.nc")), program);
}

TEST(NcEditor, loadFile_keepsBomAndSavesBack) {
    struct Case {
        const char* name;
        std::string file;
        TextEncoding encoding;
        std::vector<std::string> lines;
        std::string saved;
    };
    const std::string text = "N10 (Ä€😀)\r\nN20 X1.\r\n";
    // What a save changes is the line ends: LF and lone CR become CR LF, and a missing one at the
    // end is added. The encoding and its byte order mark stay, even for a file that holds nothing
    // but the mark; an empty file stays empty.
    const std::vector<Case> cases = {
        {"UTF-8 with BOM",
         encode(text, TextEncoding::kUtf8Bom),
         TextEncoding::kUtf8Bom,
         {"N10 (Ä€😀)", "N20 X1."},
         encode(text, TextEncoding::kUtf8Bom)},
        {"UTF-16 LE",
         encode(text, TextEncoding::kUtf16LeBom),
         TextEncoding::kUtf16LeBom,
         {"N10 (Ä€😀)", "N20 X1."},
         encode(text, TextEncoding::kUtf16LeBom)},
        {"UTF-16 BE",
         encode(text, TextEncoding::kUtf16BeBom),
         TextEncoding::kUtf16BeBom,
         {"N10 (Ä€😀)", "N20 X1."},
         encode(text, TextEncoding::kUtf16BeBom)},
        {"LF only",
         "N10\nN20\n\nN40\n",
         TextEncoding::kAnsi,
         {"N10", "N20", "", "N40"},
         "N10\r\nN20\r\n\r\nN40\r\n"},
        {"lone CRs", "N10\rN20\r", TextEncoding::kAnsi, {"N10", "N20"}, "N10\r\nN20\r\n"},
        {"no line end at the end",
         kUtf8Bom + "N10\r\nN20",
         TextEncoding::kUtf8Bom,
         {"N10", "N20"},
         kUtf8Bom + "N10\r\nN20\r\n"},
        {"empty", "", TextEncoding::kAnsi, {}, ""},
        {"BOM only", kUtf8Bom, TextEncoding::kUtf8Bom, {}, kUtf8Bom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("in.nc"), c.file);
        NcEditor editor;
        // Loaded from one file and saved to another, so the comparison cannot succeed on the
        // untouched input.
        editor.load_file(dir.file("in.nc").string());
        EXPECT_EQ(editor.encoding(), c.encoding);
        ASSERT_EQ(editor.line_count(), static_cast<int>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(editor.line(static_cast<int>(i) + 1), c.lines[i]);
        editor.save_file(dir.file("out.nc").string());
        EXPECT_EQ(read_file(dir.file("out.nc")), c.saved);
    }
}

TEST(NcEditor, documentModeComesFromEachLoadAndSurvivesClear) {
    struct Case {
        const char* name;
        std::string file;   // loaded first; none for a fresh editor
        std::string saved;  // after clear() and appending "Ω€"
    };
    // The appended text shows the mode: Windows-1252 has no Ω, so an 8-bit document saves it as a
    // question mark, and € is the byte 80. The Unicode modes save both characters and their mark.
    const std::vector<Case> cases = {
        {"fresh editor", {}, "?\x80\r\n"},
        {"after an 8-bit file", "N10\r\n", "?\x80\r\n"},
        {"after a UTF-8 file", kUtf8Bom + "N10\r\n", kUtf8Bom + "Ω€\r\n"},
        {"after a UTF-16 file", encode("N10\r\n", TextEncoding::kUtf16LeBom),
         encode("Ω€\r\n", TextEncoding::kUtf16LeBom)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        NcEditor editor;
        // No file content stands for an editor that has loaded nothing, which has to behave like
        // an 8-bit one.
        if (!c.file.empty()) {
            write_file(dir.file("in.nc"), c.file);
            editor.load_file(dir.file("in.nc").string());
        }
        // Clearing removes the lines but must keep the encoding of the last load, as the save
        // below shows.
        editor.clear();
        EXPECT_EQ(editor.line_count(), 0);
        editor.append_lines({"Ω€"});
        editor.save_file(dir.file("out.nc").string());
        EXPECT_EQ(read_file(dir.file("out.nc")), c.saved);
    }
}

TEST(NcEditor, loadFile_failureKeepsTextAndRaisesFileError) {
    TempDir dir;
    write_file(dir.file("good.nc"), kUtf8Bom + "N10 (Ω)\r\nN20 X1.\r\n");
    NcEditor editor;
    editor.load_file(dir.file("good.nc").string());
    // An edit and a selection that differ from a fresh load, so that a failed load which reset
    // something would be noticed.
    editor.replace_line(2, "N20 X2.");
    editor.select(2, 3);

    // Two ways to fail: a file that does not exist, and a path that is a directory.
    for (const auto& bad : {dir.file("missing.nc"), dir.path()}) {
        SCOPED_TRACE(bad.string());
        EXPECT_THROW(editor.load_file(bad.string()), FileError);
        EXPECT_EQ(editor.text(), "N10 (Ω)\r\nN20 X2.");
        EXPECT_EQ(editor.encoding(), TextEncoding::kUtf8Bom);
        EXPECT_EQ(editor.selection_start(), 2);
        EXPECT_EQ(editor.selection_length(), 3);
        // The undo history belongs to the old document, so this shows that the document is still
        // in place after the failure.
        EXPECT_TRUE(editor.isUndoAvailable());
    }
    try {
        editor.load_file(dir.file("missing.nc").string());
    } catch (const FileError& error) {
        // That the load throws is checked above; here the message must name the file for the
        // operator.
        EXPECT_NE(std::string(error.what()).find("missing.nc"), std::string::npos);
    }
}

TEST(NcEditor, loadFile_startsAtTheTopWithNoHistoryAndNotModified) {
    TempDir dir;
    write_file(dir.file("a.nc"), "N10\r\nN20\r\nN30\r\n");
    write_file(dir.file("b.nc"), "N40\r\nN50\r\n");
    NcEditor editor;
    editor.load_file(dir.file("a.nc").string());
    // Caret, history, selection, modified flag and lock are all moved off their defaults, so the
    // next load has something to reset or to keep.
    editor.set_caret({2, 1});
    QTest::keyClicks(&editor, "x");
    editor.select(1, 5);
    editor.set_text_modified(true);
    editor.set_read_only(true);

    editor.load_file(dir.file("b.nc").string());
    EXPECT_EQ(editor.caret(), (TextPosition{1, 0}));
    EXPECT_EQ(editor.selection_length(), 0);
    EXPECT_FALSE(editor.isUndoAvailable());
    EXPECT_FALSE(editor.is_text_modified());
    // The read-only flag belongs to Scintilla's document: the new one must get it too.
    EXPECT_TRUE(editor.is_read_only());
    EXPECT_TRUE(editor.isReadOnly());
    // The lock is tried with a real key as well, because the flag alone does not prove that typing
    // is stopped.
    QTest::keyClicks(&editor, "y");
    EXPECT_EQ(editor.text(), "N40\r\nN50");
}

TEST(NcEditor, modifiedFlagIsTheCoresAlone) {
    NcEditor editor;
    editor.append_lines({"N10"});
    // Typing does not raise the flag, and below neither undo nor clear() lowers it: it changes
    // when the core sets it, or on a load.
    QTest::keyClicks(&editor, "G");
    EXPECT_FALSE(editor.is_text_modified());
    editor.set_text_modified(true);
    editor.undo();
    editor.clear();
    EXPECT_TRUE(editor.is_text_modified());
}

// A program like the ones operators load: about 35 bytes a line.
std::string nc_line(int n) {
    return "N" + std::to_string(n) + " G01 X" + std::to_string(n % 1000) + ".345 Y-" +
           std::to_string(n % 97) + ".789 F250.";
}

TEST(NcEditor, loadFile_bigProgramUsesAPlainDocumentAndReadsRight) {
    TempDir dir;
    std::string program;
    program.reserve(31u << 20);
    int lines = 0;
    // Ends with the first line that takes the text to 30 MB, so it stays below the 31 MB reserved
    // and is not moved while growing.
    while (program.size() < (30u << 20)) {
        program += nc_line(++lines);
        program += "\r\n";
    }
    write_file(dir.file("big.nc"), program);
    // Swapping with an empty string gives the 30 MB back; clear() would be free to keep them while
    // the editor loads its own copy.
    std::string().swap(program);
    write_file(dir.file("small.nc"), "N10 G01 X1.\r\n");

    NcEditor editor;
    show(editor);
    editor.load_file(dir.file("big.nc").string());
    EXPECT_TRUE(editor.is_plain_document());
    // With this option Scintilla keeps no style byte beside each character, which saves about half
    // of the memory for the text.
    EXPECT_TRUE(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
                QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
    // A lexer would have nowhere to put its styles in such a document.
    EXPECT_EQ(editor.lexer(), nullptr);
    ASSERT_EQ(editor.line_count(), lines);
    // Start, middle and end are sampled; comparing every line of 30 MB would take long.
    for (int n : {1, 2, lines / 2, lines - 1, lines})
        EXPECT_EQ(editor.line(n), nc_line(n));
    EXPECT_EQ(editor.line(lines + 1), "");

    // Detaching the lexer resets Scintilla's styles: the font must survive it.
    for (int style : {0, int(QsciScintillaBase::STYLE_DEFAULT)}) {
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style), 18);
        char family[64] = {};
        editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, style, family);
        EXPECT_STREQ(family, "Courier New");
    }
    // The width of the highest line number in the margin's own style, in pixels: the margin must
    // have room for it.
    const long widest_number =
        editor.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                             std::to_string(lines).c_str());
    EXPECT_GT(editor.marginWidth(0), widest_number);

    // The far end of the program: setting the caret there must scroll, and the last line, which is
    // lines - 1 in Scintilla's count, must then lie within the visible range.
    editor.set_caret({lines, 4});
    QApplication::processEvents();
    EXPECT_EQ(editor.caret(), (TextPosition{lines, 4}));
    const int first = editor.firstVisibleLine();
    EXPECT_LE(first, lines - 1);
    EXPECT_GE(first + editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN), lines - 1);

    // The next small program is coloured again.
    editor.load_file(dir.file("small.nc").string());
    // The plain mode depends on the program loaded, not on the editor, so a small one brings the
    // lexer and its font back.
    EXPECT_FALSE(editor.is_plain_document());
    EXPECT_NE(editor.lexer(), nullptr);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, NcLexer::kAddress), 18);
}

// ---------------------------------------------------------------------------------------------
// Lines too long to show

constexpr std::size_t kLimit = NcEditor::kMaxShownLineBytes;
// Has to match the editor's marker to the letter, including the space at its start, because the
// tests compare with it and cut it off by its length.
const std::string kCutMarker = " ... [line cut: longer than 64 KB; sent and saved whole]";

// A line of NC words, `bytes` long; `seed` makes lines differ.
std::string long_line(std::size_t bytes, char seed = '1') {
    std::string words = "G01 X" + std::string(1, seed) + "2.345 Y-6.789 F200. ";
    std::string line;
    line.reserve(bytes + words.size());
    while (line.size() < bytes)
        line += words;
    // The loop adds whole groups of words and overshoots; this brings the length to the exact
    // byte. With 26 bytes in a group, a request for 30 makes 52 and is cut back to 30.
    line.resize(bytes);
    return line;
}

// What the document holds of line n (counted from 1): what the operator sees.
std::string shown_line(const NcEditor& editor, int n) {
    // Scintilla counts lines from 0. The end position excludes the CR LF, so what is read is the
    // line's text alone.
    const long from = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, n - 1);
    const long to = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, n - 1);
    std::string shown(static_cast<std::size_t>(to - from), '\0');
    if (to > from)
        editor.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, shown.data());
    return shown;
}

// Every line of the editor is shown whole, or cut: its start and the marker, at most kLimit
// bytes of it, in the document's bytes.
void expect_shown_cut_when_too_long(const NcEditor& editor) {
    const bool utf8 = editor.encoding() != TextEncoding::kAnsi;
    for (int n = 1; n <= editor.line_count(); ++n) {
        SCOPED_TRACE("line " + std::to_string(n));
        // line() gives UTF-8, while the limit applies to the bytes in the document. An 8-bit
        // document needs the line converted back; a UTF-16 file is held as UTF-8 and needs
        // nothing.
        const std::string whole = utf8 ? editor.line(n) : utf8_to_ansi(editor.line(n));
        const std::string shown = shown_line(editor, n);
        if (whole.size() <= kLimit) {
            // Compared inside EXPECT_TRUE, so that a failure prints 80 characters and not a line
            // of up to megabytes.
            EXPECT_TRUE(shown == whole) << shown.substr(0, 80);
            continue;
        }
        ASSERT_TRUE(shown.ends_with(kCutMarker)) << shown.substr(0, 80);
        const std::string start = shown.substr(0, shown.size() - kCutMarker.size());
        EXPECT_LE(start.size(), kLimit);
        // A UTF-8 character has at most 4 bytes, so moving the cut before one gives up 3 bytes at
        // most.
        EXPECT_GE(start.size(), kLimit - 3);
        EXPECT_TRUE(whole.starts_with(start));
        // A UTF-8 character is never split: the whole line goes on with a character's start.
        if (utf8) EXPECT_NE(static_cast<unsigned char>(whole[start.size()]) & 0xC0, 0x80);
    }
}

// Does the operator's typing change the text? What was typed is taken back.
bool operator_can_type(NcEditor& editor) {
    const std::string before = editor.text();
    const std::string first = editor.line(1);
    editor.set_caret({1, 0});
    QTest::keyClicks(&editor, "X");
    const bool typed = editor.text() != before;
    if (typed) editor.replace_line(1, first);
    return typed;
}

bool has_line_too_long(const EditorText& reference) {
    for (int n = 1; n <= reference.line_count(); ++n) {
        // Measures UTF-8 bytes. For an 8-bit program this equals the document's length just where
        // the line is ASCII, as the long lines in the test that uses it are.
        if (reference.line(n).size() > kLimit) return true;
    }
    return false;
}

TEST(NcEditor, loadFile_showsLongLinesCutAndSendsAndSavesThemWhole) {
    // "Ä" has two bytes in UTF-8: placed across the cut, the cut moves before it.
    const std::string across_the_cut = long_line(kLimit - 1) + "Ä" + long_line(5000, '7');
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string program;  // UTF-8, CR LF
        bool cut;             // a line is too long to show
    };
    // The first two rows are the two sides of the limit: kLimit bytes are shown whole and one more
    // is cut. In the rows with "Ä" after kLimit - 1 bytes, UTF-8 has to cut one byte early,
    // whereas in the 8-bit document the character is one byte and still fits.
    const std::vector<Case> cases = {
        {"a line of the longest length shown", TextEncoding::kAnsi,
         "%\r\n" + long_line(kLimit) + "\r\nM30\r\n", false},
        {"a line one byte longer", TextEncoding::kAnsi, long_line(kLimit + 1) + "\r\n", true},
        {"a line of 3 MB between short ones", TextEncoding::kAnsi,
         "%\r\nO0001\r\n" + long_line(3u << 20) + "\r\nM30\r\n%\r\n", true},
        {"two long lines, the last without a line end", TextEncoding::kAnsi,
         long_line(kLimit + 700, '2') + "\r\nN20 X1.\r\n" + long_line(kLimit * 3, '3'), true},
        {"8-bit characters in a long line", TextEncoding::kAnsi,
         "(ÄÖÜ €)\r\n" + across_the_cut + "\r\n", true},
        {"a UTF-8 character across the cut", TextEncoding::kUtf8Bom,
         "(Ωμ)\r\n" + across_the_cut + "\r\n", true},
        {"a UTF-16 program", TextEncoding::kUtf16LeBom, "N1\r\n" + across_the_cut + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + name_of(c.encoding));
        Pair pair;
        const std::string file = encode(c.program, c.encoding);
        pair.load(file);

        // The send reads every line whole, whatever is shown.
        expect_same_text(pair.editor, pair.reference);
        expect_shown_cut_when_too_long(pair.editor);
        bool shown_cut = false;
        for (int n = 1; n <= pair.editor.line_count(); ++n)
            shown_cut = shown_cut || shown_line(pair.editor, n).ends_with(kCutMarker);
        // Ties the table to the outcome: without this, a row meant to be cut but built too short
        // would pass unnoticed.
        EXPECT_EQ(shown_cut, c.cut);

        // A save gives the file back, byte for byte (the one without a final line end gets
        // it, as every save does).
        pair.editor.save_file(pair.dir.file("saved.nc").string());
        pair.reference.save_file(pair.dir.file("reference.nc").string());
        const std::string saved = read_file(pair.dir.file("saved.nc"));
        // The files are compared inside EXPECT_TRUE, since printing megabytes on a failure would
        // help nobody.
        EXPECT_TRUE(saved == read_file(pair.dir.file("reference.nc")));
        if (file.ends_with("\r\n")) EXPECT_TRUE(saved == file);

        // Only the text with a cut line is closed to the operator; the core's lock stays the
        // core's.
        EXPECT_EQ(operator_can_type(pair.editor), !c.cut);
        EXPECT_FALSE(pair.editor.is_read_only());
        // Setting and lifting the core's lock must not open a text with a cut line, because typing
        // there would work on the shortened line.
        pair.editor.set_read_only(true);
        pair.editor.set_read_only(false);
        EXPECT_EQ(operator_can_type(pair.editor), !c.cut);
        expect_same_text(pair.editor, pair.reference);
    }
}

TEST(NcEditor, longLinesFollowTheCoresEditsLikeTextBuffer) {
    const std::vector<Script> scripts = {
        {"insert above a cut line",
         {[](EditorText& t) { t.insert_line(1, "%"); },
          [](EditorText& t) { t.insert_line(3, "N25"); }}},
        {"delete above a cut line, then the cut lines",
         {[](EditorText& t) { t.delete_line(1); }, [](EditorText& t) { t.delete_line(1); },
          [](EditorText& t) { t.delete_line(t.line_count() - 1); }}},
        {"a cut line replaced by a short one, a short one by a long one",
         {[](EditorText& t) { t.replace_line(2, "N20"); },
          [](EditorText& t) { t.replace_line(1, long_line(kLimit + 1, '4')); }}},
        {"every long line replaced by a short one", {[](EditorText& t) {
             // Works on the text at hand, so the same step replaces two lines in the first program
             // and none in the second.
             for (int n = 1; n <= t.line_count(); ++n) {
                 if (t.line(n).size() > kLimit) t.replace_line(n, "N" + std::to_string(n));
             }
         }}},
        {"a long line received", {[](EditorText& t) {
             // The long line arrives between two short ones in a single call, so the lines around
             // it must stay whole.
             t.append_lines({"N60", long_line(5 * kLimit, '5'), "N70"});
         }}},
        {"a long line received, then replaced by a short one",
         {[](EditorText& t) {
              t.append_lines({"N60", long_line(kLimit + 1, '5')});
          },
          [](EditorText& t) { t.replace_line(t.line_count(), "N61"); }}},
        {"a long line inserted at the top and at the end",
         {[](EditorText& t) { t.insert_line(1, long_line(kLimit + 2, '6')); },
          [](EditorText& t) { t.insert_line(t.line_count() + 1, long_line(kLimit * 2, '8')); }}},
        {"cleared, then a long line",
         {[](EditorText& t) { t.clear(); },
          [](EditorText& t) { t.append_lines({long_line(kLimit + 1, '9')}); },
          [](EditorText& t) { t.insert_line(1, "N1"); }}},
        {"every line deleted", {[](EditorText& t) {
             while (t.line_count() > 0)
                 t.delete_line(1);
         }}},
    };
    const std::vector<std::string> programs = {
        "N10\r\n" + long_line(kLimit + 10, '1') + "\r\nN30 (Ä€)\r\n" + long_line(2 * kLimit, '2') +
            "\r\nN50\r\n",
        "N10\r\nN20\r\nN30",
    };
    for (const TextEncoding encoding : {TextEncoding::kAnsi, TextEncoding::kUtf8Bom}) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            for (const Script& script : scripts) {
                SCOPED_TRACE(std::string(name_of(encoding)) + ", " + script.name + ", program " +
                             std::to_string(p + 1));
                Pair pair;
                pair.load(encode(programs[p], encoding));
                for (std::size_t step = 0; step < script.steps.size(); ++step) {
                    SCOPED_TRACE("step " + std::to_string(step + 1));
                    script.steps[step](pair.editor);
                    script.steps[step](pair.reference);
                    expect_same_text(pair.editor, pair.reference);
                    // What is shown is checked after every step, because an edit can cut a line,
                    // remove a cut one or move it to another number.
                    expect_shown_cut_when_too_long(pair.editor);
                }
                pair.editor.save_file(pair.dir.file("saved.nc").string());
                pair.reference.save_file(pair.dir.file("reference.nc").string());
                EXPECT_TRUE(read_file(pair.dir.file("saved.nc")) ==
                            read_file(pair.dir.file("reference.nc")));
                // Open to the operator again once no line is cut.
                EXPECT_EQ(operator_can_type(pair.editor), !has_line_too_long(pair.reference));
                // No history from the time a line was cut: an undo could bring a cut line's
                // start and marker back as text.
                for (int undo = 1; undo <= 6; ++undo) {
                    SCOPED_TRACE("undo " + std::to_string(undo));
                    // Sent as a key, so the undo takes the operator's path. Six are more than the
                    // steps of a script, which reaches back past the start of the history.
                    QTest::keyClick(&pair.editor, Qt::Key_Z, Qt::ControlModifier);
                    for (int n = 1; n <= pair.editor.line_count(); ++n)
                        EXPECT_EQ(pair.editor.line(n).find(kCutMarker), std::string::npos) << n;
                    expect_shown_cut_when_too_long(pair.editor);
                }
                // While a line is cut, nothing at all.
                if (has_line_too_long(pair.reference))
                    expect_same_text(pair.editor, pair.reference);
            }
        }
    }
}

TEST(NcEditor, offsetsAndSelectionsCountCutLinesWhole) {
    // Characters of one, two (in UTF-16) and several bytes in the part shown and the part not.
    const auto with_characters = [](bool utf8) {
        // Windows-1252 has neither of these characters, so they appear in the UTF-8 document
        // alone.
        const std::string wide = utf8 ? "😀Ω" : "";
        return "Ä€" + wide + long_line(kLimit - 20) + "Ö" + wide + long_line(3000, '5') + "€";
    };
    for (const TextEncoding encoding : {TextEncoding::kAnsi, TextEncoding::kUtf8Bom}) {
        SCOPED_TRACE(name_of(encoding));
        const bool utf8 = encoding != TextEncoding::kAnsi;
        Pair pair;
        pair.load(encode("N10\r\n" + with_characters(utf8) + "\r\nN30 Ü\r\n" +
                             long_line(kLimit + 1, '2') + "\r\nN50\r\n",
                         encoding));
        const EditorText& reference = pair.reference;
        // The length of the first long line in UTF-16 units, which is what columns count; its
        // length in bytes is larger in the UTF-8 document.
        const int cut_units = utf16_length(reference.line(2));
        std::vector<int> columns = {-1, 0, 1, 2, 3};
        // Covers the cut in both documents. In the 8-bit one it lies at column kLimit; in UTF-8
        // the characters before it take 10 bytes more than they have units, so it lies at column
        // kLimit - 10.
        for (int c = static_cast<int>(kLimit) - 25; c <= static_cast<int>(kLimit) + 3; ++c)
            columns.push_back(c);
        // The columns around the true end of the line, where clamping begins, although the shown
        // line ended long before.
        for (int c = cut_units - 3; c <= cut_units + 3; ++c)
            columns.push_back(c);
        columns.push_back(1 << 24);

        for (int line = -1; line <= reference.line_count() + 2; ++line) {
            for (const int column : columns) {
                EXPECT_EQ(pair.editor.offset_of({line, column}),
                          reference.offset_of({line, column}))
                    << describe({line, column});
            }
        }
        for (int line = 1; line <= reference.line_count() + 1; ++line) {
            for (const int column : columns) {
                // The column is added without a limit, so the offset can fall before the line, on
                // its line end or in a later line, and both sides must resolve it alike.
                const int offset = reference.offset_of({line, 0}) + column;
                EXPECT_EQ(pair.editor.position_of(offset), reference.position_of(offset))
                    << "offset " << offset;
            }
        }

        const int cut_start = reference.offset_of({2, 0});
        const int second_cut_start = reference.offset_of({4, 0});
        // The whole-line entry starts 2 units early, at the CR LF of N10, and is 4 longer than the
        // line, which takes in its own CR LF as well.
        const std::vector<std::pair<int, int>> selections = {
            {cut_start + 1, 10},                                  // in the part shown
            {cut_start + static_cast<int>(kLimit) + 40, 25},      // in the part not shown
            {cut_start + static_cast<int>(kLimit) - 40, 80},      // across the cut
            {cut_start - 2, cut_units + 4},                       // the whole line, line ends
            {cut_start + cut_units - 5, 15},                      // its end into the next line
            {cut_start + 4, second_cut_start - cut_start + 100},  // from one into the other
            {0, 1 << 30},                                         // everything
        };
        for (const auto& [start, length] : selections) {
            SCOPED_TRACE("select " + std::to_string(start) + ", " + std::to_string(length));
            pair.editor.select(start, length);
            pair.reference.select(start, length);
            expect_same_selection(pair.editor, pair.reference);
            // The operator's copy of what the selection shows takes the whole line's characters.
            if (!pair.editor.hasSelectedText()) continue;
            QApplication::clipboard()->clear();
            pair.editor.copy();
            EXPECT_TRUE(QApplication::clipboard()->text().toStdString() ==
                        pair.reference.selected_text());
        }
        // In the shown part, in the hidden part, at the line's end, far beyond it, and in a line
        // after both cut ones, whose offsets depend on their whole lengths.
        for (const TextPosition caret : std::vector<TextPosition>{
                 {2, 5}, {2, int(kLimit) + 100}, {2, cut_units}, {2, 1 << 24}, {5, 2}}) {
            SCOPED_TRACE("caret " + describe(caret));
            pair.editor.set_caret(caret);
            pair.reference.set_caret(caret);
            expect_same_selection(pair.editor, pair.reference);
        }
    }
}

TEST(NcEditor, aKeyOnATextWithACutLineSaysWhyNothingChanged) {
    TempDir dir;
    write_file(dir.file("long.nc"), "N10\r\nN20\r\n" + long_line(kLimit + 1) + "\r\nN40\r\n");
    NcEditor editor;
    show(editor);
    editor.load_file(dir.file("long.nc").string());
    // Removes a tip left by an earlier test, so that the text read below comes from this key.
    QToolTip::hideText();
    QTest::keyClicks(&editor, "X");
    EXPECT_EQ(editor.line(1), "N10");
    const std::string notice = QToolTip::text().toStdString();
    // The notice names the line that closes the text, counted from 1, and not the line where the
    // key was typed.
    EXPECT_NE(notice.find("Line 3 is longer than 64 KB"), std::string::npos) << notice;
    EXPECT_NE(notice.find("sent and saved whole"), std::string::npos) << notice;
}

TEST(NcEditor, loadFile_fiftyMegabytesInOneLineIsShownCutAndSavedWhole) {
    TempDir dir;
    const std::string program = long_line(50u << 20) + "\r\n";
    write_file(dir.file("one-line.nc"), program);
    NcEditor editor;
    show(editor, 1280, 800);
    editor.load_file(dir.file("one-line.nc").string());
    // Paints at once instead of waiting for the event loop, so the drawing of the line is part of
    // the test.
    editor.viewport()->repaint();

    EXPECT_TRUE(editor.is_plain_document());
    ASSERT_EQ(editor.line_count(), 1);
    const std::string shown = shown_line(editor, 1);
    // The line is ASCII, so the cut falls exactly at kLimit bytes.
    EXPECT_TRUE(shown == program.substr(0, kLimit) + kCutMarker) << shown.substr(0, 80);
    EXPECT_TRUE(editor.line(1) == program.substr(0, program.size() - 2));
    EXPECT_EQ(editor.offset_of({2, 0}), static_cast<int>(program.size()));
    editor.save_file(dir.file("saved.nc").string());
    EXPECT_TRUE(read_file(dir.file("saved.nc")) == program);
}

// ---------------------------------------------------------------------------------------------
// Typing, pasting, signals

TEST(NcEditor, typedLettersBecomeUpperCase) {
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 document" : "8-bit document");
        TempDir dir;
        NcEditor editor;
        if (utf8) {
            // A file with nothing but the mark leaves the editor empty, yet switches it to a UTF-8
            // document.
            write_file(dir.file("in.nc"), kUtf8Bom);
            editor.load_file(dir.file("in.nc").string());
        }
        QTest::keyClicks(&editor, "g01x-1.5");
        // The event carries a text but no key code, so the capital has to come from the text.
        QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, "ä");
        QApplication::sendEvent(&editor, &umlaut);
        // An input method delivers its text by a different event than the keys do, and that path
        // must make capitals as well.
        QInputMethodEvent commit;
        commit.setCommitString("y2f");
        QApplication::sendEvent(&editor, &commit);
        EXPECT_EQ(editor.text(), "G01X-1.5ÄY2F");

        // Shortcuts stay shortcuts: Ctrl+A selects, Ctrl+Z undoes; neither types a letter.
        QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(editor.selected_text(), "G01X-1.5ÄY2F");
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        // How much one undo takes back is left open; it must just change the text and type no Z.
        EXPECT_NE(editor.text(), "G01X-1.5ÄY2F");
        EXPECT_EQ(editor.text().find('a'), std::string::npos);
        EXPECT_EQ(editor.text().find('z'), std::string::npos);
    }
}

TEST(NcEditor, enterTypesCrLf) {
    NcEditor editor;
    QTest::keyClicks(&editor, "g01");
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "x1");
    EXPECT_EQ(editor.text(), "G01\r\nX1");
    // Three units for G01, two for the line end and one column: 3 + 2 + 1 = 6. A lone LF would
    // give 5.
    EXPECT_EQ(editor.offset_of({2, 1}), 6);
    EXPECT_EQ(editor.caret(), (TextPosition{2, 2}));
}

TEST(NcEditor, textChangedAndLinesChangedFollowEveryKindOfEdit) {
    NcEditor editor;
    QSignalSpy text(&editor, &QsciScintilla::textChanged);
    QSignalSpy lines(&editor, &QsciScintilla::linesChanged);
    // Taken while the editor is empty, to compare with the margin after 1200 lines.
    const int narrow_margin = editor.marginWidth(0);
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"append", [&] { editor.append_lines(std::vector<std::string>(1200, "N10")); }},
        {"typing", [&] { QTest::keyClicks(&editor, "G"); }},
        {"backspace", [&] { QTest::keyClick(&editor, Qt::Key_Backspace); }},
        {"replace", [&] { editor.replace_line(1, "N11"); }},
        {"undo", [&] { editor.undo(); }},
        {"delete", [&] { editor.delete_line(1); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const int lines_before = editor.line_count();
        // The spies are emptied for each edit, so a signal counts for the edit that caused it.
        text.clear();
        lines.clear();
        edit();
        // Lets signals that are delivered through the event loop arrive before they are counted.
        QApplication::processEvents();
        EXPECT_GE(text.count(), 1);
        // One signal for a changed number of lines, even when 1200 come in at once, and none for
        // an edit that leaves the number as it was.
        EXPECT_EQ(lines.count(), editor.line_count() == lines_before ? 0 : 1);
    }
    // Four digits of line numbers need a wider margin.
    EXPECT_GT(editor.marginWidth(0), narrow_margin);
}

TEST(NcEditor, pasteGetsCrLfAndCopyKeepsTheEuroSign) {
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 document" : "8-bit document");
        TempDir dir;
        NcEditor editor;
        if (utf8) {
            write_file(dir.file("in.nc"), kUtf8Bom);
            editor.load_file(dir.file("in.nc").string());
        }
        // LF, CR and CR LF in one text, each of which must become a single CR LF: three lines, and
        // no empty one between.
        QApplication::clipboard()->setText("g01 (€)\nX1.\rY2.\r\n");
        editor.paste();
        EXPECT_EQ(editor.line_count(), 3);
        // Pasted letters keep their case, unlike typed ones.
        EXPECT_EQ(editor.line(1), "g01 (€)");
        EXPECT_EQ(editor.line(3), "Y2.");
        // The first line has 7 units, with € as one of them, and its line end 2.
        EXPECT_EQ(editor.offset_of({2, 0}), 9);

        // Offset 5 is the euro sign, after "g01 (". It is one unit, though three bytes in the
        // UTF-8 document.
        editor.select(5, 1);
        editor.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), "€");

        editor.save_file(dir.file("out.nc").string());
        const std::string euro = utf8 ? "\xE2\x82\xAC" : "\x80";
        EXPECT_EQ(read_file(dir.file("out.nc")),
                  (utf8 ? kUtf8Bom : "") + "g01 (" + euro + ")\r\nX1.\r\nY2.\r\n");
    }
}

TEST(NcEditor, readOnlyStopsTheOperatorButNotTheCore) {
    NcEditor editor;
    editor.append_lines({"N10", "N20"});
    editor.set_read_only(true);
    QTest::keyClicks(&editor, "X");
    EXPECT_EQ(editor.text(), "N10\r\nN20");
    editor.replace_line(1, "N11");
    editor.insert_line(2, "N15");
    editor.append_lines({"N30"});
    editor.delete_line(4);
    EXPECT_EQ(editor.text(), "N11\r\nN15\r\nN20");
    // The edits must leave the lock in place for the operator.
    EXPECT_TRUE(editor.isReadOnly());
    editor.set_read_only(false);
    editor.set_caret({1, 0});
    QTest::keyClicks(&editor, "X");
    EXPECT_EQ(editor.line(1), "XN11");
}

TEST(NcEditor, clickedOnATapInTheTextAndKeyReleasedOnEveryKey) {
    NcEditor editor;
    show(editor);
    editor.append_lines({"N10 G01 X1.", "N20 Y2."});
    QSignalSpy clicked(&editor, &NcEditor::clicked);
    QSignalSpy released(&editor, &NcEditor::key_released);
    // Right of both margins and 30 pixels into the text; the y of 10 used below falls in the first
    // line.
    const int text_x = editor.marginWidth(0) + editor.marginWidth(1) + 30;

    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "editable");
        clicked.clear();
        released.clear();
        editor.set_read_only(read_only);
        // A left click in the text must report once, with the lock on or off. The right button and
        // the margin, tried next, add nothing.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(text_x, 10));
        EXPECT_EQ(clicked.count(), 1);
        QTest::mouseClick(editor.viewport(), Qt::RightButton, {}, QPoint(text_x, 10));
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(3, 10));  // margin
        EXPECT_EQ(clicked.count(), 1);

        editor.set_caret({1, 0});
        // The signal is about the key and not its effect: Left at the very start and Shift alone
        // count just as Down does, which makes three.
        QTest::keyClick(&editor, Qt::Key_Left);  // moves nothing
        QTest::keyClick(&editor, Qt::Key_Down);
        QTest::keyClick(&editor, Qt::Key_Shift);
        EXPECT_EQ(released.count(), 3);
    }
}

TEST(NcEditor, sendMarkerFollowsTheCaretOnlyWhileReadOnly) {
    NcEditor editor;
    std::vector<std::string> lines;
    for (int n = 1; n <= 20; ++n)
        lines.push_back("N" + std::to_string(n * 10));
    editor.append_lines(lines);

    // While the text can be edited, moving the caret marks nothing.
    editor.set_caret({3, 0});
    EXPECT_EQ(marked_lines(editor), (std::pair{0, 0}));

    editor.set_read_only(true);
    editor.set_caret({4, 0});
    EXPECT_EQ(marked_lines(editor), (std::pair{1, 4}));
    editor.set_caret({7, 2});
    EXPECT_EQ(marked_lines(editor), (std::pair{1, 7}));
    // The core edits above the marked line; the marker moves with its line, yet the next line
    // sent is the only one marked.
    editor.insert_line(1, "%");
    editor.set_caret({9, 0});
    EXPECT_EQ(marked_lines(editor), (std::pair{1, 9}));

    editor.set_read_only(false);
    // Lifting the lock takes the marker away at once, before the caret moves again.
    EXPECT_EQ(marked_lines(editor), (std::pair{0, 0}));
    editor.set_caret({5, 0});
    EXPECT_EQ(marked_lines(editor), (std::pair{0, 0}));
}

TEST(NcEditor, setCaretScrollsTheLineIntoView) {
    NcEditor editor;
    show(editor, 500, 300);
    std::vector<std::string> lines;
    for (int n = 1; n <= 3000; ++n)
        lines.push_back(nc_line(n));
    editor.append_lines(lines);
    // Far down, far back up and nearly to the end, so that both directions have to scroll.
    for (int line : {2500, 40, 2999}) {
        editor.set_caret({line, 0});
        QApplication::processEvents();
        // Turned into a count from 1, to match the caret's line; the line just past the visible
        // ones is excluded below.
        const int first = editor.firstVisibleLine() + 1;
        const auto on_screen = editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        EXPECT_LE(first, line);
        EXPECT_LT(line, first + on_screen);
    }
}

TEST(NcEditor, touchPanScrollsByPixels) {
    NcEditor editor;
    show(editor, 500, 300);
    std::vector<std::string> lines(500, "N10 G01 X1.");
    editor.append_lines(lines);
    const auto line_height = editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0);
    editor.setFirstVisibleLine(5);

    // Qt's scroller first asks the widget for its position and size with this event, and does not
    // scroll unless it is accepted.
    QScrollPrepareEvent prepare(QPointF(50, 50));
    QApplication::sendEvent(editor.viewport(), &prepare);
    ASSERT_TRUE(prepare.isAccepted());
    EXPECT_EQ(prepare.contentPos().y(), 5.0 * line_height);

    QScrollEvent scroll(QPointF(0, 25.0 * line_height), QPointF(), QScrollEvent::ScrollUpdated);
    QApplication::sendEvent(editor.viewport(), &scroll);
    EXPECT_EQ(editor.firstVisibleLine(), 25);
}

TEST(NcEditor, selectionStaysVisibleWithoutFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Adding the widgets to the layout makes the window their parent, and it deletes them.
    auto* editor = new NcEditor;
    auto* other = new QLineEdit;
    layout->addWidget(editor);
    layout->addWidget(other);
    show(window);
    // A widget gets the keyboard focus just when its window is active, so the focus checks below
    // depend on this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->append_lines({"N10 G01 X100.000 Y200.000 Z300.000"});

    editor->set_focus();
    EXPECT_TRUE(editor->hasFocus());
    editor->select(0, 20);
    other->setFocus();
    ASSERT_FALSE(editor->hasFocus());

    const QImage image = editor->viewport()->grab().toImage();
    // Counts the pixels that have exactly the selection's background colour. Letters cover some of
    // it, so more than 100 is asked for and not an exact area.
    int selected = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0x30, 0x60, 0xc0)) ++selected;
    EXPECT_GT(selected, 100);
}

// ---------------------------------------------------------------------------------------------
// Colouring

// The style of every character as a letter: '.' default, A address, V value, C comment,
// P percent, O program number, N sequence number.
std::string styles_of(std::string_view line) {
    // The lexer writes one style number for each byte, so the buffer has the length of the line.
    std::string styles(line.size(), '\0');
    NcLexer::style_line(line, styles.data());
    // The position of a letter is its style number, so this order has to follow the values of the
    // NcLexer styles.
    const char* letters = ".AVCPON";
    for (char& s : styles)
        s = letters[static_cast<int>(s)];
    return styles;
}

TEST(NcLexer, coloursNcWords) {
    // In the first row "X-12.5" gives A and five V. A comment left open runs to the end of the
    // line. A percent sign colours the rest of the line when it comes first after blanks, and just
    // itself elsewhere. Words of several letters such as GOTO stay default, though the N10 after
    // one is a sequence number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"N10 G01 X-12.5 F200.", "NNN.AVV.AVVVVV.AVVVV"},
        {"N10G01X1", "NNNAVVAV"},
        {"O1234 (PART ONE)", "OOOOO.CCCCCCCCCC"},
        {"G0 (OPEN COMMENT X1", "AV.CCCCCCCCCCCCCCCC"},
        {"(A)(B) M30", "CCCCCC.AVV"},
        {"%", "P"},
        {"  %_N_MAIN_MPF", "..PPPPPPPPPPPP"},
        {"G1 X5 % Y2", "AV.AV.P.AV"},
        {"x1.5 y2", "AVVV.AV"},
        {"X#101 Z+3", "AVVVV.AVV"},
        {"IF[#1GT0]GOTO20", "..............."},
        {"GOTO N10", ".....NNN"},
        {"", ""},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(styles_of(line), expected) << line;
}

TEST(NcLexer, stylesOnlyTheLinesItIsAskedFor) {
    TempDir dir;
    std::string program;
    for (int n = 1; n <= 200; ++n)
        program += "G01 X" + std::to_string(n) + ".\r\n";
    write_file(dir.file("in.nc"), program);
    NcEditor editor;  // never shown: nothing is styled until asked
    editor.load_file(dir.file("in.nc").string());
    auto* lexer = static_cast<NcLexer*>(editor.lexer());
    ASSERT_NE(lexer, nullptr);
    // Lines are counted from 0 here, and the style is that of the line's first character.
    const auto style_at_line = [&](int sci_line) {
        return editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                    editor.positionFromLineIndex(sci_line, 0));
    };
    // Loading alone has styled nothing, so what is found below comes from the call under test.
    ASSERT_EQ(style_at_line(100), NcLexer::kDefault);

    // From inside line 100 to inside line 101: both lines whole, nothing else.
    lexer->styleText(editor.positionFromLineIndex(100, 2), editor.positionFromLineIndex(101, 3));
    EXPECT_EQ(style_at_line(99), NcLexer::kDefault);
    EXPECT_EQ(style_at_line(100), NcLexer::kAddress);
    EXPECT_EQ(style_at_line(101), NcLexer::kAddress);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                   editor.positionFromLineIndex(101, 5)),
              NcLexer::kValue);
    EXPECT_EQ(style_at_line(102), NcLexer::kDefault);

    // Scintilla's own request goes through the same path.
    editor.recolor();
    // The first and the last line, to show that a request for the whole text leaves out neither
    // end.
    EXPECT_EQ(style_at_line(0), NcLexer::kAddress);
    EXPECT_EQ(style_at_line(199), NcLexer::kAddress);
}

}  // namespace
}  // namespace perfora
