#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace perfora::machine {

// A command typed on stdin, so tests and scripts can drive the machine while it runs.
struct Command {
    enum class Kind { request, xon, xoff, punch, quit };
    Kind kind;
    std::string argument;  // the file of a punch
};

// One line without its line end. Empty lines give nothing and no error; an unknown line gives
// nothing and `error` says why.
std::optional<Command> parse_command(std::string_view line, std::string& error);

// Cuts stdin's bytes into lines as they come, however the pipe splits them.
class LineSplitter {
  public:
    void feed(std::string_view bytes) { pending_ += bytes; }
    std::optional<std::string> next_line();
    // What is left without a line end, once the input has ended.
    std::optional<std::string> rest();

  private:
    std::string pending_;
};

}  // namespace perfora::machine
