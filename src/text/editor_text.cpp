/*
 * Flattens an editor's lines into one string of 8-bit text.
 */
#include "text/editor_text.h"

#include <algorithm>

#include "text/code_page.h"

namespace perfora {

std::string wire_text(const EditorText& editor, int lines) {
    // Asking for 10 lines of a 3-line text takes 3; asking for 0 gives an empty string.
    const int last = lines < 0 ? editor.line_count() : std::min(lines, editor.line_count());
    std::string out;
    for (int n = 1; n <= last; ++n)
        out += utf8_to_ansi(editor.line(n)) + "\r\n";
    return out;
}

}  // namespace perfora
