#pragma once

#include <string>

namespace perfora {

// What to do about a device this user may not open: serial devices belong to a group
// (dialout on Debian), and not being in it is nearly always why. ". Add yourself to the group
// dialout: sudo adduser $USER dialout, then log in again", or empty when the device is gone or
// belongs to the group root, which nobody should be told to join.
std::string group_advice(const std::string& device);

}  // namespace perfora
