// The NC tokenizer fed any line (the whole input, line ends and all) under every syntax its
// rules make, and the block reader beside it. The editor colours every byte of a line by its
// tokens, so they must cover the line exactly; and each kind of token must hold only what its
// rule lets in.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "nc/nc_block.h"
#include "nc/nc_characters.h"
#include "nc/nc_comments.h"
#include "nc/nc_tokenizer.h"

namespace {

using namespace perfora;
using perfora::fuzz::check;

// True for an empty text, so a caller that needs at least one character has to ask for it
// separately.
bool only(std::string_view text, bool (*allowed)(char)) {
    for (char c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}

// Lets a blank through under both blank rules; the check on kBlanksEndWords in check_tokens then
// narrows it.
bool value_or_blank(char c) {
    return is_value_char(c) || c == ' ';
}

// Looks at single characters, not at their order, so a value such as "+-#" passes.
bool signed_number_char(char c) {
    return is_number_char(c) || c == '+' || c == '-' || c == '#' || c == ' ';
}

// Walks the tokens of one line under one syntax and compares the comments with what first_comment
// finds by the same comment rule.
void check_tokens(std::string_view line, const NcSyntax& syntax, const std::string& shown) {
    const CommentSpan first = first_comment(line, syntax.comments);
    bool comment_seen = false;
    std::size_t at = 0;
    NcTokenizer tokenizer(line, syntax);
    for (NcToken t; tokenizer.next(t);) {
        // Here at is the end of the previous token: after tokens of 2 and 3 bytes the next must
        // begin at 5. Comparing the data pointers demands a view into the line itself, not a copy.
        // A token without text would leave at where it is, and the loop might never end.
        check(t.begin == at && t.text.data() == line.data() + at && !t.text.empty(),
              "the tokens cover the line in order", shown);
        check(t.depth >= 0, "a token stands inside no fewer than 0 brackets", shown);
        at += t.text.size();
        switch (t.kind) {
            case NcTokenKind::kWord:
                // The letter is the upper-case form while the text keeps the line's own case:
                // "x10" has the letter X and the value "10".
                check(upper_letter(t.text.front()) == t.letter && is_upper_letter(t.letter) &&
                          t.text.substr(1) == t.value,
                      "a word is its address letter and its value", shown);
                check(syntax.values == ValueRule::kValueRun ? only(t.value, value_or_blank)
                                                            : only(t.value, signed_number_char),
                      "a value holds only what its rule lets in", shown);
                check(syntax.blanks == BlankRule::kBlanksInsideWords ||
                          t.value.find(' ') == std::string_view::npos,
                      "a blank ends a word under kBlanksEndWords", shown);
                break;
            case NcTokenKind::kKeyword:
                // A single letter is never a keyword, even where runs of letters are.
                check(syntax.letters == LetterRule::kLetterRunsAreKeywords &&
                          t.text.size() > 1 && only(t.text, is_address_letter),
                      "a keyword is a run of letters", shown);
                break;
            case NcTokenKind::kComment:
                // Only the first comment token has a span to be compared with; later ones are held
                // to the cover and depth checks, and to the rule below.
                if (!comment_seen) {
                    check(t.begin == first.begin && t.begin + t.text.size() == first.end,
                          "the first comment token is the line's first comment", shown);
                }
                check(!comment_seen || syntax.comments != CommentRule::kFirstParenthesisedOnly,
                      "a script sees one comment", shown);
                comment_seen = true;
                break;
            case NcTokenKind::kOther:
                for (char c : t.text) {
                    check(!is_address_letter(c) && c != '#' && c != '%' && c != '[' && c != ']',
                          "other text holds nothing that starts a token", shown);
                }
                break;
            // The remaining kinds have no rule of their own here, only the cover and depth checks
            // above the switch.
            default:
                break;
        }
    }
    // The loop shows only that tokens join up; a tokenizer that stopped early would pass it and
    // fail here.
    check(at == line.size(), "the tokens reach the end of the line", shown);
    // Works both ways: a comment without a token fails, and so does a comment token on a line
    // where first_comment finds nothing.
    check(comment_seen == !first.empty(), "a line with a comment has a comment token", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::string shown = perfora::fuzz::escaped(line);
    // Three comment rules and two each for letters, values and blanks make 24 syntaxes, all run
    // over the same line.
    for (CommentRule comments : {CommentRule::kFirstParenthesisedOnly,
                                 CommentRule::kEveryCommentAndSemicolon,
                                 CommentRule::kEveryParenthesised}) {
        for (LetterRule letters :
             {LetterRule::kEveryLetterIsAnAddress, LetterRule::kLetterRunsAreKeywords}) {
            for (ValueRule values : {ValueRule::kValueRun, ValueRule::kSignedNumber}) {
                for (BlankRule blanks : {BlankRule::kBlanksEndWords, BlankRule::kBlanksInsideWords})
                    check_tokens(line, {comments, letters, values, blanks}, shown);
            }
        }
    }
    // The block reader is given no syntax, so its comment is held against the comment rule of
    // kControlSyntax.
    const NcBlock block = parse_nc_block(line);
    check(block.comment == first_comment(line, kControlSyntax.comments).in(line),
          "the block's comment is the control's first comment", shown);
    for (const NcWord& w : block.words) {
        check(is_upper_letter(w.letter) && w.value.find('\t') == std::string::npos,
              "a block's word is an upper-case letter and its value without TABs", shown);
    }
    return 0;
}
