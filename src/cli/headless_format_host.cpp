/*
 * Stores the current folder ending in a separator, the form current_folder() hands back.
 */
#include "cli/headless_format_host.h"

#include "text/path_util.h"

namespace perfora {

void HeadlessFormatHost::set_current_folder(const std::string& folder) {
    folder_ = with_trailing_separator(folder);
}

}  // namespace perfora
