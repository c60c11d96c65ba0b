#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace perfora {

// perfora-cli server [--socket PATH] [--json] status | queue LINE FILE | cancel LINE |
// pause LINE | resume LINE | reload: the DNC server's client on its control socket.
int run_server_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace perfora
