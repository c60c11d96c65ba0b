#pragma once

namespace perfora {

// The rules by which a reader takes an NC line apart. Every reader of a line in the system
// reads it with the one tokenizer (nc_tokenizer.h) or its pieces; where two readers see the same
// line differently, the difference is one of these options, and each option says why it is
// there. Changing a reader's rule changes what operators and shop scripts have long relied on.

// Where comments are.
enum class CommentRule {
    // As a shop script sees a line: one comment, from the first '(' through the first ')' of the
    // line, or to its end without a ')'; a ')' before the first '(' leaves the line without one.
    // Later brackets and ';' are ordinary text. StripComment_S, GetComment_S and the word
    // operations that set the comment aside have always worked on that one comment, and the
    // scripts in the shops are written against it.
    kFirstParenthesisedOnly,
    // As a control reads a block: every '(' through the next ')' (an unclosed one runs to the
    // end), and everything from a ';' to the end. The restart planner and the naming of a
    // received program must not take a commented-out word for a real one.
    kEveryCommentAndSemicolon,
    // As the editor colours a line: every parenthesised comment, but a ';' is text. On a Fanuc
    // listing ';' is the end-of-block mark and what follows it is the next block's words, which
    // the editor keeps showing as words.
    kEveryParenthesised,
};

// What a run of letters is.
enum class LetterRule {
    // Every letter is an address, whatever follows it: GOTO20 is the words G, O, T and O20, and
    // "GX10" a G without a value and X10. The restart planner reads the words a control acts
    // on letter by letter; a macro block is told by its '#' variables instead, and named in
    // the block the planner cannot rebuild.
    kEveryLetterIsAnAddress,
    // Two or more letters together are a keyword (GOTO, IF, WHILE, FMAX, LinuxCNC's "sub"),
    // one letter an address. The editor colours for a person reading: the letters of a
    // keyword coloured as addresses would read as words that are not there.
    kLetterRunsAreKeywords,
};

// What the value of a word is.
enum class ValueRule {
    // The value run: the longest run of TAB * + - . / and digits after the address. It may hold
    // an expression ("10.5*2") or be empty. What scripts rewrite and the block reader keeps.
    kValueRun,
    // A number as the editor colours it: an optional sign, an optional '#' of a macro variable,
    // then digits and points ("-12.5", "#101"). The rest of an expression stays plain text.
    kSignedNumber,
};

// Whether a blank ends a word.
enum class BlankRule {
    // A space ends the word: "X 10" is an X without a value followed by the text "10".
    kBlanksEndWords,
    // Spaces inside a word are passed over, as a Fanuc control does with its tape: "X 1 0." is
    // X10. (TAB is a value character of its own under both rules.)
    kBlanksInsideWords,
};

struct NcSyntax {
    CommentRule comments;
    LetterRule letters;
    ValueRule values;
    BlankRule blanks;
};

// How a control reads a block: the restart planner, the tool-change list, program naming.
inline constexpr NcSyntax kControlSyntax{CommentRule::kEveryCommentAndSemicolon,
                                         LetterRule::kEveryLetterIsAnAddress,
                                         ValueRule::kValueRun, BlankRule::kBlanksInsideWords};
// How the editor colours a line.
inline constexpr NcSyntax kEditorSyntax{CommentRule::kEveryParenthesised,
                                        LetterRule::kLetterRunsAreKeywords,
                                        ValueRule::kSignedNumber, BlankRule::kBlanksEndWords};
// How a shop script's GetValue_S reads a line. The operations that rewrite a word take its
// value run as written, a blank ending it, so that the line around the word stays as it was.
inline constexpr NcSyntax kScriptSyntax{CommentRule::kFirstParenthesisedOnly,
                                        LetterRule::kEveryLetterIsAnAddress,
                                        ValueRule::kValueRun, BlankRule::kBlanksInsideWords};

}  // namespace perfora
