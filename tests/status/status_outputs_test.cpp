/*
 * Checks how read_status_output_settings() turns an ini file into settings for MQTT, the dashboard
 * and MTConnect. Each test writes its file into a temporary directory, reads it, and looks at
 * which of the optional settings are filled and what was added to `problems`. An output that is
 * off or refused comes back empty, and a refusal also leaves a text.
 */
#include "server/status_outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(StatusOutputSettings, ByDefaultOnlyTheDashboardListensAndOnlyOnTheLoopback) {
    TempDir dir;
    write_file(dir.file("dnc-server.ini"), "[Lines]\n");
    std::string problems;
    // "hall9" is the server name to fall back on; it shows up in the dashboard's settings because
    // the file has no Server key.
    const auto s = read_status_output_settings(IniFile(dir.file("dnc-server.ini")), "hall9", problems);
    EXPECT_EQ(problems, "");
    EXPECT_FALSE(s.mqtt);
    EXPECT_FALSE(s.mtconnect);
    ASSERT_TRUE(s.dashboard);
    EXPECT_EQ(s.dashboard->address, "127.0.0.1");
    EXPECT_EQ(s.dashboard->port, 8470);
    EXPECT_EQ(s.dashboard->mqtt_websocket_url, "");
    EXPECT_EQ(s.dashboard->server, "hall9");
}

TEST(StatusOutputSettings, EachSectionIsReadWithItsKeys) {
    TempDir dir;
    write_file(dir.file("secret"), "s3cret\nignored\n");
    // Needed for the read to succeed: a password file with group or other read permission is
    // refused, and the MQTT settings would be empty. The file's second line shows that the
    // password ends at the first line end.
    chmod(dir.file("secret").c_str(), 0600);
    write_file(dir.file("dnc-server.ini"),
               "[MQTT]\nHost=broker.shop\nPort=8883\nServer=hall/2\nUser=dnc\n"
               "PasswordFile=" + dir.file("secret").string() + "\nWebSocket=ws://broker.shop:9001\n"
               "[Dashboard]\nAddress=0.0.0.0\nPort=8080\nTransfers=5\n"
               "[MTConnect]\nEnabled=1\nPort=7879\nHeartbeat=5000\n");
    std::string problems;
    const auto s = read_status_output_settings(IniFile(dir.file("dnc-server.ini")), "hall9", problems);
    EXPECT_EQ(problems, "");
    ASSERT_TRUE(s.mqtt && s.dashboard && s.mtconnect);
    EXPECT_EQ(s.mqtt->host, "broker.shop");
    EXPECT_EQ(s.mqtt->port, 8883);
    EXPECT_EQ(s.mqtt->server, "hall/2");
    EXPECT_EQ(s.mqtt->user, "dnc");
    EXPECT_EQ(s.mqtt->password, "s3cret");
    EXPECT_EQ(s.dashboard->address, "0.0.0.0");
    EXPECT_EQ(s.dashboard->port, 8080);
    EXPECT_EQ(s.dashboard->server, "hall_2");  // as the topics carry it
    EXPECT_EQ(s.dashboard->mqtt_websocket_url, "ws://broker.shop:9001");
    EXPECT_EQ(s.dashboard->transfers_shown, 5);
    EXPECT_EQ(s.mtconnect->address, "127.0.0.1");
    EXPECT_EQ(s.mtconnect->port, 7879);
    EXPECT_EQ(s.mtconnect->heartbeat_ms, 5000);
}

TEST(StatusOutputSettings, APasswordFileOthersMayReadIsRefusedAndTheBrokerNotUsed) {
    TempDir dir;
    write_file(dir.file("secret"), "s3cret\n");
    write_file(dir.file("dnc-server.ini"),
               "[MQTT]\nHost=127.0.0.1\nPasswordFile=" + dir.file("secret").string() + "\n");
    // The modes open the file to both group and others (0644), to the group alone (0640, 0660) and
    // to others alone (0604), so a check of just one of the two would fail here.
    for (const mode_t mode : {0644, 0640, 0604, 0660}) {
        chmod(dir.file("secret").c_str(), mode);
        std::string problems;
        const auto s = read_status_output_settings(IniFile(dir.file("dnc-server.ini")), "hall9", problems);
        EXPECT_FALSE(s.mqtt) << std::oct << mode;
        EXPECT_NE(problems.find("may be read by others than its owner"), std::string::npos)
            << problems;
    }
    // A password file that does not exist also turns MQTT off, but with a different text.
    write_file(dir.file("dnc-server.ini"),
               "[MQTT]\nHost=127.0.0.1\nPasswordFile=" + dir.file("none").string() + "\n");
    std::string problems;
    EXPECT_FALSE(read_status_output_settings(IniFile(dir.file("dnc-server.ini")), "hall9", problems).mqtt);
    EXPECT_NE(problems.find("cannot be read"), std::string::npos) << problems;
}

}  // namespace
}  // namespace perfora
