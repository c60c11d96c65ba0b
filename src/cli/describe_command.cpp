/*
 * Turns a Mazatrol file's description into UTF-8 lines; an empty description counts as no Mazatrol
 * file.
 */
#include "cli/describe_command.h"

#include <ostream>

#include "text/code_page.h"
#include "mazatrol/mazatrol_file.h"

namespace perfora {

int run_describe_command(const std::string& path, std::ostream& out, std::ostream& err) {
    const std::string description = describe_mazatrol_file(path);
    if (description.empty()) {
        err << "Not a Mazatrol File" << std::endl;
        return 1;
    }
    // The control's 8-bit texts are printed as the editor shows them.
    const std::string text = ansi_to_utf8(description);
    std::size_t start = 0;
    // The part after the last CR LF is printed too: "a\r\nb" gives "a", then from position 3 "b",
    // where the search fails and the loop ends.
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        out << text.substr(start, end == std::string::npos ? end : end - start) << '\n';
        if (end == std::string::npos) break;
        start = end + 2;
    }
    out.flush();
    return 0;
}

}  // namespace perfora
