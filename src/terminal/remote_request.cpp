/*
 * Recognises a received program as a request for another program, finds the files it may mean and
 * words the reply when no single file fits. The rules come from a machine format's section of the
 * settings and decide first whether a program is a request at all. Then the comments in its
 * opening lines are searched for a key and the name after it, and that name is matched against the
 * entries of the given folders. Nothing here sends, waits or keeps state between calls.
 */
#include "terminal/remote_request.h"

#include <algorithm>
#include <filesystem>

#include "config/ini_file.h"
#include "nc/nc_characters.h"
#include "nc/nc_syntax.h"
#include "nc/nc_tokenizer.h"
#include "nc/program_name.h"
#include "text/text_util.h"

namespace perfora {
namespace {

constexpr std::size_t kMostNameCharacters = 64;

bool name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

bool all_digits(std::string_view text) {
    // The empty check matters because all_of is true for empty text, which would otherwise count
    // as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_nc_digit);
}

// The text of a comment without its brackets or its ';'.
std::string_view comment_text(std::string_view comment) {
    if (!comment.empty() && (comment.front() == '(' || comment.front() == ';'))
        comment.remove_prefix(1);
    if (!comment.empty() && comment.back() == ')') comment.remove_suffix(1);
    return comment;
}

// The name after a key in a comment: "PRG=1234" gives 1234, "REQ MOULD-17" gives MOULD-17.
std::optional<std::string> name_after_key(std::string_view text, std::string_view key) {
    const std::string upper = to_upper_ascii(text);
    const std::string upper_key = to_upper_ascii(key);
    // The position is found in the upper-case copy but used on the original text, which holds
    // because ASCII upper-casing keeps the length. Only the key's first occurrence is tried.
    const std::size_t at = upper.find(upper_key);
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest = trim_blanks(text.substr(at + key.size()));
    std::size_t end = 0;
    while (end < rest.size() && name_character(rest[end]))
        ++end;
    const std::string_view name = rest.substr(0, end);
    // What follows the name must end it: "1234/../X" is no name, nor is a name cut short.
    const std::string_view after = trim_blanks(rest.substr(end));
    if (name.empty() || !after.empty() || name.front() == '.' || name.size() > kMostNameCharacters ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    return std::string{name};
}

}  // namespace

RequestRules read_request_rules(const IniFile& ini, const std::string& format) {
    RequestRules rules;
    rules.request_name = std::string{trim_blanks(ini.read_string(format, "RequestName", ""))};
    rules.keys = split_trimmed(ini.read_string(format, "RequestKeys", ""), '|');
    // Out-of-range delays are pulled to the nearest limit, so -5 gives 0 and 900000 gives 600000,
    // ten minutes.
    rules.delay_ms = std::clamp(ini.read_integer(format, "RequestDelayMs", 3000), 0, 600'000);
    const std::string not_found = std::string{trim_blanks(ini.read_string(format, "NotFoundName", ""))};
    if (!not_found.empty()) rules.not_found_name = not_found;
    return rules;
}

std::optional<std::string> requested_program(const std::vector<std::string>& first_lines,
                                             const RequestRules& rules) {
    if (!rules.enabled()) return std::nullopt;
    if (!equals_ignoring_case(program_name_from_lines(first_lines), rules.request_name))
        return std::nullopt;
    const std::size_t lines = std::min(first_lines.size(), kProgramNameLines);
    for (std::size_t i = 0; i < lines; ++i) {
        NcTokenizer tokenizer(first_lines[i], kControlSyntax);
        for (NcToken token; tokenizer.next(token);) {
            if (token.kind != NcTokenKind::kComment) continue;
            // Keys are tried in their configured order within each comment, and one that yields no
            // valid name leaves the search going.
            for (const std::string& key : rules.keys) {
                if (auto name = name_after_key(comment_text(token.text), key)) return name;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> find_requested_files(const std::string& name,
                                              const std::vector<std::string>& folders,
                                              std::string_view extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> wanted = {name};
    if (all_digits(name)) wanted.push_back("O" + name);
    // A dummy one-letter name goes through the helper and is cut off again, leaving the extension
    // as the helper writes it.
    const std::string plain_extension = with_program_extension("X", extension).substr(1);
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            // A failed check skips just this entry: the increment that follows sets the error
            // afresh before the loop tests it.
            if (!it->is_regular_file(error)) continue;
            const std::string file = it->path().filename().string();
            for (const std::string& w : wanted) {
                if (equals_ignoring_case(file, w) ||
                    (!plain_extension.empty() && equals_ignoring_case(file, w + plain_extension))) {
                    found.push_back(it->path().lexically_normal().string());
                }
            }
        }
    }
    // Sorting comes first because unique drops only neighbouring duplicates, such as those from a
    // folder listed twice.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> request_refusal_program(const RequestRules& rules,
                                                 const std::string& name, std::size_t found) {
    // For name 1234 and the default reply name, none found gives "O9998 (NOT FOUND 1234)" and two
    // give "O9998 (2 FOUND 1234)".
    const std::string why = found == 0 ? "NOT FOUND " : std::to_string(found) + " FOUND ";
    return {"%", rules.not_found_name + " (" + why + to_upper_ascii(name) + ")", "%"};
}

}  // namespace perfora
