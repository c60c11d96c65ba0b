/*
 * Joins message and detail with CR LF, even when one is empty.
 */
#include "terminal/operator_surface.h"

namespace perfora {

std::string message_box_text(const std::string& message, const std::string& detail) {
    return message + "\r\n" + detail;
}

}  // namespace perfora
