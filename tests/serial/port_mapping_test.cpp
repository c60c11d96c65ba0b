// A device or a server address given a port number of its own.
#include "serial/port_mapping.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// An address that already has a number keeps it and nothing is written. Otherwise it gets a new
// Port key under the lowest number neither mapped nor used by a format.
TEST(MapPortAddress, reusesAMappingOrTakesTheLowestNumberNoFormatUses) {
    struct Case {
        const char* what;
        const char* file;
        const char* address;
        int number;
        const char* written;  // the Port key it adds, or "" for none
    };
    // In the fifth case Mill uses 1, Port2 is taken and Lathe uses 3, which leaves 4. ttyS1 is
    // port 2 by default, but once Port2 names another device it needs a key of its own.
    const Case cases[] = {
        {"an empty file", "", "/dev/ttyUSB0", 1, "Port1"},
        {"mapped already", "[Tapehouse]\nPort4=/dev/ttyUSB0\n", "/dev/ttyUSB0", 4, ""},
        {"ttyS1 is port 2 without a key", "", "/dev/ttyS1", 2, ""},
        {"ttyS1 when port 2 is mapped elsewhere", "[Tapehouse]\nPort2=/dev/ttyUSB3\n",
         "/dev/ttyS1", 1, "Port1"},
        {"numbers formats use are passed over",
         "[Tapehouse]\nPort2=tcp://10.0.0.9:4001\n[Mill]\nCommPort=1\n[Lathe]\nCommPort=3\n",
         "rfc2217://10.0.0.7:2217", 4, "Port4"},
        {"a format without CommPort uses port 1", "[Mill]\nCommBaudRate=9600\n",
         "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", 2, "Port2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("dnc.ini"), c.file);
        IniFile ini(dir.file("dnc.ini"));
        EXPECT_EQ(map_port_address(ini, c.address), c.number);
        // The number must lead back to the address, also where no key was added.
        EXPECT_EQ(port_device_path(c.number, ini), c.address);
        if (*c.written) EXPECT_EQ(ini.read_string("Tapehouse", c.written, ""), c.address);
    }
}

}  // namespace
}  // namespace perfora
