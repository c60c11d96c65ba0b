#pragma once

#include <string>

namespace perfora {

// The system's words for an errno value ("No such file or directory"), as strerror gives
// them. strerror itself may hand back a buffer the next call on another thread overwrites
// (glibc marks it MT-Unsafe); this one is safe on any thread.
std::string error_text(int error_number);

}  // namespace perfora
