/*
 * Collects the tokens that NcTokenizer yields one at a time into a vector, in the same order.
 */
#include "nc/nc_tokenizer.h"

namespace perfora {

std::vector<NcToken> tokenize_nc_line(std::string_view line, const NcSyntax& syntax) {
    std::vector<NcToken> tokens;
    NcTokenizer tokenizer(line, syntax);
    for (NcToken token; tokenizer.next(token);)
        tokens.push_back(token);
    return tokens;
}

}  // namespace perfora
