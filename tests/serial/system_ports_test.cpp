// The serial devices the system has, read from a tree of the test's own: never from /dev.
#include "serial/system_ports.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(SystemPorts, namedAdaptersFirstThenTheBareDevicesThenTheUartsThatExist) {
    TempDir dir;
    namespace fs = std::filesystem;
    for (const char* folder : {"dev/serial/by-id", "sys/ttyS0", "sys/ttyS1", "sys/ttyS10"})
        fs::create_directories(dir.file(folder));
    for (const char* device : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0",
                               "ttyS1", "ttyS10", "ttyS4", "null", "tty0"})
        write_file(dir.file(std::string("dev/") + device), "");
    // The kernel's serial type: 4 a 16550A, 0 none behind the name.
    write_file(dir.file("sys/ttyS0/type"), "4\n");
    write_file(dir.file("sys/ttyS1/type"), "0\n");
    write_file(dir.file("sys/ttyS10/type"), "4\n");
    fs::create_symlink("../../ttyUSB1",
                       dir.file("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));
    fs::create_symlink("../../ttyACM0", dir.file("dev/serial/by-id/usb-Arduino_Uno_7543-if00"));
    // A link to an adapter pulled out a moment ago.
    fs::create_symlink("../../ttyUSB7", dir.file("dev/serial/by-id/usb-Prolific_PL2303-if00-port0"));

    const DeviceFolders folders{dir.file("dev"), dir.file("dev/serial/by-id"), dir.file("sys")};
    const std::string dev = dir.file("dev").string();
    const std::string by_id = dir.file("dev/serial/by-id").string();
    const std::vector<SystemPort> expected = {
        {by_id + "/usb-Arduino_Uno_7543-if00", "Arduino Uno 7543 (ttyACM0)"},
        {by_id + "/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "FTDI FT232R USB UART A10K (ttyUSB1)"},
        {dev + "/ttyS0", "ttyS0"},
        {dev + "/ttyS10", "ttyS10"},
        {dev + "/ttyUSB0", "ttyUSB0"},
        {dev + "/ttyUSB2", "ttyUSB2"},
        {dev + "/ttyUSB10", "ttyUSB10"},
    };
    EXPECT_EQ(list_system_ports(folders), expected);

    // A computer with none of them lists nothing, and says nothing went wrong.
    EXPECT_TRUE(list_system_ports({dir.file("none"), dir.file("none"), dir.file("none")}).empty());
}

TEST(SystemPorts, anAdapterIsNamedAsItCallsItself) {
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "FTDI FT232R USB UART A10K"},
        {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
         "Prolific Technology Inc. USB-Serial Controller"},
        {"pci-Moxa_CP-102E-if01", "Moxa CP-102E"},
        {"usb-1a86_USB2.0-Ser_-if00-port0", "1a86 USB2.0-Ser "},
        {"odd", "odd"},
    };
    for (const auto& [link, name] : cases) EXPECT_EQ(adapter_name(link), name) << link;
}

}  // namespace
}  // namespace perfora
