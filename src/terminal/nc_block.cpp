/*
 * Splits one NC line into words and its first comment in a single pass, and looks words up by
 * letter or code. Values stay text until a lookup asks for a number, so an odd value never stops
 * the parse.
 */
#include "terminal/nc_block.h"

#include <charconv>
#include <cmath>

#include "script/nc_words.h"

namespace perfora {

bool NcWord::number(double& out) const {
    std::string_view text = value;
    // std::from_chars takes a minus sign but no plus sign, so X+10 would fail with it left in.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Reaching the end of the text is required because 10*2 would otherwise pass as 10.
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out);
}

int NcWord::code10() const {
    double v = 0;
    // Codes beyond a thousand are no G or M code of a control; they stay out of the int range.
    if (!number(v) || v < 0 || v > 100000) return -1;
    // Rounding keeps a product just under a whole number from losing one: 54.1 gives 541, not 540.
    return static_cast<int>(std::lround(v * 10));
}

const NcWord* NcBlock::find(char letter) const {
    for (const auto& w : words) {
        if (w.letter == letter) return &w;
    }
    return nullptr;
}

bool NcBlock::has_code(char letter, int code10) const {
    for (const auto& w : words) {
        if (w.letter == letter && w.code10() == code10) return true;
    }
    return false;
}

NcBlock parse_nc_block(std::string_view line) {
    NcBlock block;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '(') {
            std::size_t close = line.find(')', i + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
            if (block.comment.empty()) block.comment = std::string{line.substr(i, end - i)};
            i = end;
            continue;
        }
        if (c == ';') {
            if (block.comment.empty()) block.comment = std::string{line.substr(i)};
            break;
        }
        if (c == '#') block.has_macro = true;
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            NcWord word;
            word.letter = upper ? c : static_cast<char>(c - 'a' + 'A');
            const std::string run = value_chars(line, i + 1);
            for (char v : run) {
                if (v != '\t') word.value.push_back(v);
            }
            block.words.push_back(std::move(word));
            // run still holds its TABs, so its length, not the stored value's, leads to the next
            // unread character.
            i += 1 + run.size();
            continue;
        }
        ++i;
    }
    return block;
}

}  // namespace perfora
