#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/editor_text.h"

namespace perfora {

// The word operations that shop scripts apply to NC program lines on their way to the machine:
// read a word's value, rewrite it, drop it, rotate a position. A script calls them once per line
// of programs with millions of lines, so they copy as little as they can.
//
// An NC line is any text: words (an address such as "X" followed by a value such as "10.5") with
// or without separators, plus at most one comment. The address is the text the script passes,
// normally one upper-case letter, found by a plain case-sensitive search for its first
// occurrence unless a function says otherwise. The value of a word is its value run: the longest
// run of TAB * + - . / 0-9 right after the address, which may hold an expression ("10.5*2") and
// may be empty (nc/nc_characters.h). All of it works on bytes; the NC characters are ASCII.
//
// A line has a comment when it holds a '(' anywhere (CommentRule::kFirstParenthesisedOnly in
// nc/nc_syntax.h). The comment runs from the first '(' through the first ')', or to the end
// when there is no ')'. A line whose first ')' comes before its first '(' has a comment that is
// empty. Only that first comment is handled; later bracketed text is ordinary text. Functions that set the comment aside take it out, work on the rest and
// append it unchanged at the end, without a space, so a comment in the middle ends up at the end.

// What get_value_s answers for a word that is not there.
inline constexpr double kValueNotFound = -9999.9999;

// Raised by offset_s and scale_s when the value after the address is not a plain number; the
// script run then ends with its message.
class NcConversionError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value run starting at line[start]; empty when start is at or past the end.
std::string value_chars(std::string_view line, std::size_t start);

// The first comment with its brackets; empty without one.
std::string get_comment_s(std::string_view line);
// The line without its first comment. Nothing else is trimmed.
std::string strip_comment_s(std::string_view line);
// Every space (TABs stay) removed from the words; the comment is kept, moved to the end.
std::string strip_spaces_s(std::string_view line);
// One space before every upper-case letter of the words but the first, runs of spaces reduced
// to one; the comment is kept, moved to the end. "G1X10Y5(A)" becomes "G1 X10 Y5(A)".
std::string add_spaces_s(std::string_view line);

// s + line and line + s, with no separator.
std::string front_s(std::string_view s, std::string_view line);
std::string rear_s(std::string_view s, std::string_view line);

// The value of the word at the address, looked up in the line without its comment and without
// spaces; the address may be lower case. kValueNotFound for an empty address, a missing word or
// an empty value run; 0 for a value the evaluator cannot read.
double get_value_s(std::string_view address, std::string_view line);
// Whether the address (any case) occurs outside the comment.
bool has_address_s(std::string_view address, std::string_view line);
// The line without the word at the address (its first character and the value run after it) and
// one space in front of it, the comment moved to the end, trimmed at both ends. An address of "("
// drops the comment instead. Without the word the line comes back as it was.
std::string remove_s(std::string_view address, std::string_view line);
// The value run after the first character of the address, wherever it is (comments included),
// replaced with the value in the short fixed form: ("X", 2, "G1X10Y5") gives "G1X2.0Y5".
std::string replace_value_s(std::string_view address, double value, std::string_view line);

// The conditional value change of the machine formats. num_format picks the written form and the
// mode: below 100 the general form with point; 100-199, 200-299, 300-399 an implied 1, 2 or 3
// decimals; 400-899 an implied 4; 900 and above an implied 0; the mode is what is left over
// (num_format - 100, - 200, - 300, - 400, - 900). Modes: 0 write new_value when the current
// value equals old_value, 2 when it is below, 3 when it is above, 1 always; 4 always, searching
// the whole line including the comment; 5 always, writing the current value in the chosen form.
// Other modes change nothing. Except in mode 4 the comment is set aside, and a line that still
// holds a '(' without it is left alone.
std::string change_v_s(std::string_view address, double old_value, double new_value, int num_format,
                       std::string_view line);
// The word's plain number plus value, in the general form with point. Raises NcConversionError
// when the value run is not a plain number.
std::string offset_s(std::string_view address, double value, std::string_view line);
// The word's plain number times value, rounded to 4 decimals, in the general form with point.
// Raises NcConversionError when the value run is not a plain number.
std::string scale_s(std::string_view address, double value, std::string_view line);
// X/Y and I/J rotated counter-clockwise about the origin by angle degrees, written in the short
// fixed form; a missing X or Y is added at the end. Lines with a coordinate beyond +-200000 are
// returned unchanged.
std::string rotate_s(double angle, std::string_view line);

// The short fixed form: 4 decimals at most, at least one: 2 -> "2.0", 1.23456 -> "1.2346".
std::string format_number(double value);
// Up to 15 significant digits, always with a point: 10 -> "10.", 0.1 + 0.2 -> "0.3". Plain
// notation from 0.00001 to below 1e15; outside that "1.5E20", which the evaluator reads back.
std::string general_form_with_point(double value);
// The implied-decimal form of the controls that read "1500" as 1.500: the value with a fixed
// number of decimals (0 to 4), the point left out: (1.5, 3) -> "1500", (2, 0) -> "2".
std::string implied_decimal_form(double value, int decimals);

// The editor forms: the first line is the one holding the selection's start, the last the one
// holding its end (start + length); without a selection both are the caret line. Every line in
// between is read, transformed and written back (changed or not); when first and last differ the
// processed lines are selected again as whole lines, from the start of the first to the end of
// the last line. An editor without lines raises std::out_of_range (a line-index error that ends
// the script run).
void apply_to_selected_lines(EditorText& editor,
                             const std::function<std::string(const std::string&)>& transform);
// The line the reading editor forms work on: the caret line; an editor without lines counts as
// an empty line.
std::string caret_line_text(const EditorText& editor);

}  // namespace perfora
