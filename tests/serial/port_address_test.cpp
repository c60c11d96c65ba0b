// What a PortN key may name: a device, or a serial device server by RFC 2217 or raw TCP; and
// the port choice that lists them with what each opens.
#include "serial/port_address.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "config/settings_model.h"
#include "serial/port_mapping.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

// All five results are compared in every row, so a row also proves that what does not apply stays
// blank: a device path has an empty host and port 0, a network address has an empty device. The
// rows also fix three details of the parsing: the scheme matches in upper case too, a single slash
// after the port is accepted, and an IPv6 host loses its brackets.
TEST(PortAddress, theFormsAPortKeyMayTake) {
    struct Case {
        const char* text;
        PortKind kind;
        const char* device;
        const char* host;
        int tcp_port;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", PortKind::kDevice, "/dev/ttyUSB0", "", 0},
        {"/tmp/machine", PortKind::kDevice, "/tmp/machine", "", 0},
        {"rfc2217://10.0.4.17:4001", PortKind::kRfc2217, "", "10.0.4.17", 4001},
        {"RFC2217://box-3.shop.example:2217", PortKind::kRfc2217, "", "box-3.shop.example", 2217},
        {"tcp://127.0.0.1:65535", PortKind::kRawTcp, "", "127.0.0.1", 65535},
        {"TCP://127.0.0.1:1/", PortKind::kRawTcp, "", "127.0.0.1", 1},
        {"rfc2217://[fe80::1]:4001", PortKind::kRfc2217, "", "fe80::1", 4001},
        {"tcp://[::ffff:10.0.0.2]:23", PortKind::kRawTcp, "", "::ffff:10.0.0.2", 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PortAddress address = parse_port_address(c.text);
        EXPECT_TRUE(address.usable()) << address.error;
        EXPECT_EQ(address.kind, c.kind);
        EXPECT_EQ(address.device, c.device);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.tcp_port, c.tcp_port);
    }
}

// Each row breaks one rule, and the reason tells which part of the address is blamed. The port
// must be plain digits of sensible length: "+401" and "0004001" are refused although a lenient
// number parser would read 401 and 4001. An IPv6 address without brackets is blamed on the host,
// not on the port.
TEST(PortAddress, anAddressNotWrittenOutInFullIsRefusedWithAReason) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"telnet://10.0.0.1:23", "the scheme is neither rfc2217 nor tcp"},
        {"rfc2217://10.0.0.1", "no :PORT after the host"},
        {"rfc2217://10.0.0.1:", "the port is not 1 to 65535"},
        {"rfc2217://10.0.0.1:0", "the port is not 1 to 65535"},
        {"rfc2217://10.0.0.1:65536", "the port is not 1 to 65535"},
        {"rfc2217://10.0.0.1:4001x", "the port is not 1 to 65535"},
        {"rfc2217://10.0.0.1:+401", "the port is not 1 to 65535"},
        {"rfc2217://10.0.0.1:0004001", "the port is not 1 to 65535"},
        {"rfc2217://:4001", "not a host name or IPv4 address"},
        {"rfc2217://user@box:4001", "not a host name or IPv4 address"},
        {"rfc2217://box/path:4001", "not a host name or IPv4 address"},
        {"rfc2217://bo x:4001", "not a host name or IPv4 address"},
        {"rfc2217://-box:4001", "not a host name or IPv4 address"},
        {"rfc2217://box..shop:4001", "not a host name or IPv4 address"},
        {"rfc2217://fe80::1:4001", "not a host name or IPv4 address"},
        {"rfc2217://[fe80::1:4001", "no ] after the host"},
        {"rfc2217://[box]:4001", "not an IPv6 address in []"},
        {"rfc2217://[::1]4001", "no :PORT after the host"},
        {"tcp://box:4001?x=1", "the port is not 1 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PortAddress address = parse_port_address(c.text);
        // A refused address still counts as a network address, even with an unknown scheme such as
        // telnet, so a mistyped server is not taken for a device path.
        EXPECT_TRUE(address.is_network());
        EXPECT_FALSE(address.usable());
        // The whole message is compared, with the address quoted exactly as it was typed. The
        // std::string at the front is what makes the + signs join text; two bare literals could
        // not be added.
        EXPECT_EQ(address.error, std::string("Invalid port address \"") + c.text + "\": " + c.why);
    }
}

TEST(PortMapping, serverAddressesAreListedAsWrittenAndNeverAsked) {
    testing::TempDir dir;
    testing::write_file(dir.file("dnc.ini"),
                        "[Tapehouse]\nPort3=rfc2217://10.0.4.17:4001\nPort4=tcp://10.0.4.17:4002\n"
                        "Port5=rfc2217://10.0.4.17\nPort6=" +
                            dir.file("line").string() + "\nPort7=/dev/perfora-absent\n");
    // Port6 names an ordinary empty file, so existing is enough for a mapped path to be listed. It
    // has to be there before list_serial_ports runs.
    testing::write_file(dir.file("line"), "");
    IniFile ini(dir.file("dnc.ini"));
    EXPECT_EQ(port_device_path(3, ini), "rfc2217://10.0.4.17:4001");
    EXPECT_EQ(port_device_path(4, ini), "tcp://10.0.4.17:4002");
    // A malformed address is still what the port opens (and refuses, saying why), but it is
    // not offered in the list; nor is a device that does not exist.
    EXPECT_EQ(port_device_path(5, ini), "rfc2217://10.0.4.17");
    // Port 1 comes from the device passed in, since no key maps it; the others come from their
    // keys. The result is in order of port number, with 5 and 7 left out.
    EXPECT_EQ(list_serial_ports({"/dev/ttyS0"}, ini),
              (std::vector<PortChoice>{{"1", "/dev/ttyS0"},
                                       {"3", "rfc2217://10.0.4.17:4001"},
                                       {"4", "tcp://10.0.4.17:4002"},
                                       {"6", dir.file("line").string()}}));
}

TEST(PortMapping, theSettingsModelKeepsTheAddressBesideEachNumber) {
    SettingsModel model;
    int views = 0;
    model.subscribe_view([&] { ++views; });
    model.set_com_port_items(
        std::vector<PortChoice>{{"1", "/dev/ttyS0"}, {"3", "rfc2217://10.0.4.17:4001"}});
    // Numbers and addresses arrive in one call and are announced once, so a view never has to
    // redraw between the two.
    EXPECT_EQ(views, 1);
    EXPECT_EQ(model.com_port_items(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(model.com_port_addresses(),
              (std::vector<std::string>{"/dev/ttyS0", "rfc2217://10.0.4.17:4001"}));
    // The lookup goes by the number's text, not by position: "3" is the second item here. A number
    // that is not in the list gives an empty string.
    EXPECT_EQ(model.com_port_address("3"), "rfc2217://10.0.4.17:4001");
    EXPECT_EQ(model.com_port_address("2"), "");
    // Items given as bare numbers carry no address.
    model.set_com_port_items(std::vector<std::string>{"7"});
    // The new list replaces the old one whole. The addresses stay as many as the items, with an
    // empty one for "7", so both lists can be read by the same index.
    EXPECT_EQ(model.com_port_addresses(), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace perfora
