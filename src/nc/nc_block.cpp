#include "nc/nc_block.h"

#include <charconv>
#include <cmath>

#include "nc/nc_tokenizer.h"

namespace perfora {

bool NcWord::number(double& out) const {
    std::string_view text = value;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out);
}

int NcWord::code10() const {
    double v = 0;
    // Codes beyond a thousand are no G or M code of a control; they stay out of the int range.
    if (!number(v) || v < 0 || v > 100000) return -1;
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
    NcTokenizer tokenizer(line, kControlSyntax);
    for (NcToken token; tokenizer.next(token);) {
        switch (token.kind) {
            case NcTokenKind::kComment:
                if (block.comment.empty()) block.comment = std::string{token.text};
                break;
            case NcTokenKind::kVariable:
                block.has_macro = true;
                break;
            case NcTokenKind::kWord: {
                NcWord word;
                word.letter = token.letter;
                for (char v : token.value) {
                    if (v != '\t') word.value.push_back(v);
                }
                block.words.push_back(std::move(word));
                break;
            }
            default:
                break;
        }
    }
    return block;
}

}  // namespace perfora
