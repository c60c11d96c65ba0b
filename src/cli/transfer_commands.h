#pragma once

#include <iosfwd>
#include <string>

#include "config/product_info.h"

namespace perfora {

struct TransferOptions {
    ProductEnvironment environment;
    std::string format;    // empty: the format used last
    std::string file;      // the program to send
    std::string output;    // empty: the program's own name in the default folder; "-": stdout
    bool overwrite = false;  // a receive without -o may replace a file of that name
    int start_line = 0;    // 0: as the format says
    bool resume = false;   // from the stop line kept for the format and the file
    int resume_at = 0;     // from this line of those Resume offers for the kept stop line
    double timeout_s = 0;  // 0: no limit
    // What the format's port opens for this run instead of its PortN mapping: a device path,
    // rfc2217://HOST:PORT or tcp://HOST:PORT; empty: as dnc.ini says.
    std::string port;
};

// Send, receive and dry run on the same engine as the window. Each needs a QCoreApplication.
int run_send_command(const TransferOptions& options, std::ostream& out, std::ostream& err);
int run_receive_command(const TransferOptions& options, std::ostream& out, std::ostream& err);
int run_dry_run_command(const TransferOptions& options, std::ostream& out, std::ostream& err);
// Runs one script with the host library against the editor loaded from `output` (the
// program, when given) and prints the editor text afterwards.
int run_script_command(const TransferOptions& options, std::ostream& out, std::ostream& err);

}  // namespace perfora
