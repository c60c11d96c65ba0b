#include "text/error_text.h"

#include <string.h>

namespace perfora {

std::string error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r: returns the text, in `buffer` or in a constant of its own.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace perfora
