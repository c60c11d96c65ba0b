#include "ui/long_line_cutter.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <map>
#include <string>
#include <vector>

#include "text/text_buffer.h"
#include "ui/cut_lines.h"

namespace perfora {
namespace {

constexpr std::size_t kLimit = CutLines::kMaxShownBytes;

std::string filler(std::size_t bytes, char seed) {
    std::string words = "G01 X" + std::string(1, seed) + "2.345 Y-6.789 F200. ";
    std::string out;
    while (out.size() < bytes)
        out += words;
    out.resize(bytes);
    return out;
}

std::string document_text(const QsciScintilla& editor) {
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        editor.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, 0, length, text.data());
    return text;
}

// What the reader delivers is cut the same however it comes in pieces: a line that starts in
// one piece and turns out too long in the next, a piece that ends just before or after the
// cut, a UTF-8 character split by the cut, even a piece that ends between CR and LF (which the
// reader never delivers).
TEST(LongLineCutter, cutsTheSameWhereverTheTextIsSplit) {
    // "Ä" in UTF-8 across the cut: the part shown ends before it.
    const std::vector<std::string> lines = {
        "N1",
        filler(kLimit + 1, '1'),
        "N3",
        filler(kLimit, '2'),  // the longest shown whole
        filler(kLimit - 1, '3') + "\xC3\x84" + filler(900, '4'),
        "",
        filler(3 * kLimit + 7, '5'),  // the last, without a line end
    };
    std::string text;
    std::vector<std::size_t> line_starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        line_starts.push_back(text.size());
        text += lines[i];
        if (i + 1 < lines.size()) text += "\r\n";
    }
    // The document that must come out: every line whole, or its start and the marker.
    const std::vector<std::size_t> shown = {2, kLimit, 2, kLimit, kLimit - 1, 0, kLimit};
    std::string expected;
    std::map<int, std::string> expected_cut;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        expected += lines[i].substr(0, shown[i]);
        if (lines[i].size() > kLimit) {
            expected += CutLines::kMarker;
            expected_cut[static_cast<int>(i)] = lines[i];
        }
        if (i + 1 < lines.size()) expected += "\r\n";
    }

    // Splits around every place where something changes: line starts and ends, the cut.
    std::vector<std::vector<std::size_t>> splits = {{}, {1}, {text.size() - 1}};
    for (const std::size_t start : line_starts) {
        for (const std::size_t into :
             {std::size_t{0}, kLimit - 1, kLimit, kLimit + 1, kLimit + 2}) {
            for (int d = -2; d <= 2; ++d) {
                const long at = static_cast<long>(start + into) + d;
                if (at > 0 && at < static_cast<long>(text.size()))
                    splits.push_back({static_cast<std::size_t>(at)});
            }
        }
    }
    // A long line in three pieces, and a piece of a single byte at the cut.
    splits.push_back({line_starts[1] + 10, line_starts[1] + kLimit, line_starts[1] + kLimit + 1});
    splits.push_back({line_starts[6] + 100, line_starts[6] + 2 * kLimit});

    QsciScintilla editor;
    for (const auto& split : splits) {
        std::string where;
        for (const std::size_t at : split)
            where += std::to_string(at) + " ";
        SCOPED_TRACE("split at " + where);
        editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        CutLines cut;
        LongLineCutter cutter(editor, cut);
        std::size_t from = 0;
        for (const std::size_t at : split) {
            cutter.feed(std::string_view(text).substr(from, at - from));
            from = at;
        }
        cutter.feed(std::string_view(text).substr(from));
        cutter.finish();

        EXPECT_TRUE(document_text(editor) == expected);
        ASSERT_EQ(cut.lines().size(), expected_cut.size());
        for (const auto& [line, whole] : expected_cut) {
            const CutLines::Line* kept = cut.find(line);
            ASSERT_NE(kept, nullptr) << "line " << line;
            EXPECT_TRUE(kept->bytes == whole) << "line " << line;
            EXPECT_EQ(kept->shown, shown[static_cast<std::size_t>(line)]) << "line " << line;
        }
    }
}

}  // namespace
}  // namespace perfora
