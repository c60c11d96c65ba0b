#pragma once

#include <string>

namespace perfora {

// One item of the port choice: the number the format stores, and what that number opens (a
// device path, or a serial device server's address as dnc.ini writes it), for the operator
// to see beside the number.
struct PortChoice {
    std::string number;
    std::string address;
    friend bool operator==(const PortChoice&, const PortChoice&) = default;
};

}  // namespace perfora
