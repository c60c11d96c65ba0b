#pragma once

#include <string>

namespace perfora {

class MazatrolHost;

// A double tap on a file while the format moves Mazatrol programs: the editor shows what the
// file holds instead of its bytes, and the file becomes the header's file. A file that is not
// a Mazatrol file is said to be one. Raises FileError when the file cannot be opened; the
// editor is empty then.
void show_mazatrol_file(MazatrolHost& host, const std::string& path);

}  // namespace perfora
