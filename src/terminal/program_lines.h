#pragma once

#include <functional>
#include <string>

namespace perfora {

// A program's lines as the restart planner reads them: numbered from 1, fetched one at a time
// so that the editor's text is never copied.
struct ProgramLines {
    int count = 0;
    std::function<std::string(int n)> line;
};

}  // namespace perfora
