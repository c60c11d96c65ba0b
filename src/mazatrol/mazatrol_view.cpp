#include "mazatrol/mazatrol_view.h"

#include "text/code_page.h"
#include "text/path_util.h"
#include "mazatrol/mazatrol_file.h"
#include "mazatrol/mazatrol_host.h"

namespace perfora {

void show_mazatrol_file(MazatrolHost& host, const std::string& path) {
    // The editor holds no program in this mode, so there is nothing to ask about saving.
    host.clear_editor_text();
    const std::string description = describe_mazatrol_file(path);
    if (description.empty()) {
        host.warning_box("Not a Mazatrol File");
        return;
    }
    // The control's texts are 8-bit; the editor is Unicode.
    host.set_editor_text(ansi_to_utf8(description));
    host.set_current_file(name_part(path));
}

}  // namespace perfora
