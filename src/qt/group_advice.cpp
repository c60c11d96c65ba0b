/*
 * Stats a device path and turns its owning group id into a name for the advice.
 */
#include "qt/group_advice.h"

#include <grp.h>
#include <sys/stat.h>

namespace perfora {

std::string group_advice(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || info.st_gid == 0) return {};
    const group* owner = ::getgrgid(info.st_gid);
    // A group id without an entry in the group database comes back null.
    if (!owner || !owner->gr_name) return {};
    const std::string name = owner->gr_name;
    return ". Add yourself to the group " + name + ": sudo adduser $USER " + name +
           ", then log in again";
}

}  // namespace perfora
