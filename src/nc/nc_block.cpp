/*
 * Turns one line of NC text into an NcBlock. parse_nc_block takes the tokens in line order, sets
 * comments and angle-bracketed names aside, and gathers the remaining letters with their
 * positions. Only when the line is read through can take_words sort them into keywords and words,
 * because a letter's neighbours decide which it is. The G and M codes are worked out last, on the
 * words that are left, so that later lookups only compare integers.
 */
#include "nc/nc_block.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "nc/nc_tokenizer.h"

namespace perfora {

// Read `out` only after true: "10*2" stores 10 and still fails, because parsing stops at the '*'.
bool NcWord::number(double& out) const {
    std::string_view text = value;
    // from_chars accepts a leading '-' but no '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out);
}

int NcWord::code10() const {
    // A stored -1 counts as worked out, so a word without a plain number is not parsed again.
    if (code10_ != kNotWorkedOut) return code10_;
    double v = 0;
    // Codes beyond a thousand are no G or M code of a control; they stay out of the int range.
    if (!number(v) || v < 0 || v > 100000) return -1;
    // 54.1 has no exact binary form; truncating could give 540 instead of 541.
    return static_cast<int>(std::lround(v * 10));
}

const NcWord* NcBlock::find(char letter) const {
    for (const auto& w : words) {
        if (w.letter == letter) return &w;
    }
    return nullptr;
}

// Looks past the first word at the letter: "G90 G54.1" has two at G.
bool NcBlock::has_code(char letter, int code10) const {
    for (const auto& w : words) {
        if (w.letter == letter && w.code10() == code10) return true;
    }
    return false;
}

bool NcBlock::has_keyword(std::string_view keyword) const {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

namespace {

struct LetterToken {
    NcWord word;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Letters that follow one another with nothing between, all but the last without a value,
// are a keyword; the last letter's value is the keyword's argument ("DO1", "GOTO20").
void take_words(std::vector<LetterToken>& letters, NcBlock& block) {
    std::size_t i = 0;
    while (i < letters.size()) {
        std::size_t j = i;
        // In "GOTO20" j runs from G to the final O, whose value 20 ends the run: the keyword is
        // GOTO and the 20 is not kept.
        while (j + 1 < letters.size() && letters[j].word.value.empty() &&
               !letters[j].word.expression && letters[j].end == letters[j + 1].begin)
            ++j;
        if (j > i) {
            std::string keyword;
            for (std::size_t k = i; k <= j; ++k)
                keyword.push_back(letters[k].word.letter);
            block.keywords.push_back(std::move(keyword));
        } else {
            block.words.push_back(std::move(letters[i].word));
        }
        i = j + 1;
    }
}

}  // namespace

NcBlock parse_nc_block(std::string_view line) {
    NcBlock block;
    // Kept from line to line: a program of millions of lines is read through here.
    thread_local std::vector<LetterToken> letters;
    // The vector still holds the previous line's letters; clearing keeps its capacity.
    letters.clear();
    bool in_name = false;
    NcTokenizer tokenizer(line, kControlSyntax);
    for (NcToken token; tokenizer.next(token);) {
        if (token.kind == NcTokenKind::kComment) {
            if (block.comment.empty()) block.comment = std::string{token.text};
            continue;
        }
        // An angle-bracketed name may hold any letters; none of them is an address.
        if (in_name || token.text.find('<') != std::string_view::npos) {
            // A name can span several tokens: the first is taken from its '<', later ones from
            // their start, until one holds the '>'.
            const std::size_t open = in_name ? 0 : token.text.find('<');
            const std::size_t close = token.text.find('>', open);
            if (!block.has_name || in_name)
                block.name += token.text.substr(open, close == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : close + 1 - open);
            block.has_name = true;
            in_name = close == std::string_view::npos;
            continue;
        }
        switch (token.kind) {
            case NcTokenKind::kVariable:
                block.has_macro = true;
                break;
            case NcTokenKind::kBracket:
                block.has_expression = true;
                // Only a bracket touching a letter without a value is that letter's expression, as
                // in "S[2*4000]".
                if (!letters.empty() && letters.back().end == token.begin &&
                    letters.back().word.value.empty())
                    letters.back().word.expression = true;
                break;
            case NcTokenKind::kWord: {
                LetterToken letter;
                letter.word.letter = token.letter;
                for (char v : token.value) {
                    if (v != '\t' && v != ' ') letter.word.value.push_back(v);
                }
                letter.begin = token.begin;
                // Measured on the text as written, not on the stripped value, so that take_words
                // compares true line positions.
                letter.end = token.begin + token.text.size();
                letters.push_back(std::move(letter));
                break;
            }
            default:
                break;
        }
    }
    take_words(letters, block);
    for (NcWord& word : block.words) {
        if (word.letter == 'G' || word.letter == 'M') word.code10_ = word.code10();
    }
    return block;
}

// Blanks are not dropped here as in parse_nc_block: "G 54" gives -1.
int code10_of(std::string_view word) {
    if (word.size() < 2) return -1;
    NcWord w;
    w.letter = word.front();
    w.value = std::string{word.substr(1)};
    return w.code10();
}

}  // namespace perfora
