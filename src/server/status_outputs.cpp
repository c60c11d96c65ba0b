/*
 * Turns the configuration into settings for the status outputs, then builds the outputs asked for
 * and hands the server's events on to them. Whether an output exists is carried by its optional: a
 * section that is off, or a password file that is refused, leaves it empty, the constructor then
 * makes no object, and the forwarding methods pass over the null pointer. Trouble with the
 * password file is added to a text instead of thrown, so the dashboard and the adapter are still
 * set up without the broker.
 */
#include "server/status_outputs.h"

#include <sys/stat.h>

#include <fstream>

#include <QSysInfo>

#include "config/ini_file.h"

namespace perfora {
namespace {

constexpr std::size_t kLongestPasswordFile = 4096;

// The first line of a file that only its owner may read; nothing, with the reason, otherwise.
std::optional<std::string> read_secret(const std::string& path, std::string& problems) {
    struct stat info {};
    // stat follows symbolic links, so the mode, type and size tested below are those of the file a
    // link leads to.
    if (stat(path.c_str(), &info) != 0) {
        problems += "MQTT: the password file " + path + " cannot be read.\n";
        return std::nullopt;
    }
    // Any group or other bit refuses the file, not just the read bits: mode 0640 leaves 040 here,
    // 0600 leaves 0.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problems += "MQTT: the password file " + path +
                    " may be read by others than its owner (chmod 600 it); the broker is not "
                    "used.\n";
        return std::nullopt;
    }
    // This comes before the open because opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kLongestPasswordFile) {
        problems += "MQTT: the password file " + path + " is not a short plain file.\n";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // getline also fails on an empty file, which is reported like an unreadable one; a file that
    // starts with a line end gives an empty password instead.
    if (!in || !std::getline(in, line)) {
        problems += "MQTT: the password file " + path + " cannot be read.\n";
        return std::nullopt;
    }
    // getline removes only the LF, so the CR of a CR LF file would otherwise become part of the
    // password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

StatusOutputSettings read_status_output_settings(const IniFile& ini, const std::string& server_name,
                                                 std::string& problems) {
    StatusOutputSettings out;
    std::string server = ini.read_string("MQTT", "Server", server_name);
    if (server.empty()) server = QSysInfo::machineHostName().toStdString();
    if (server.empty()) server = "perfora";
    const std::string prefix = ini.read_string("MQTT", "Prefix", "perfora");

    const std::string host = ini.read_string("MQTT", "Host", "");
    if (!host.empty()) {
        MqttSettings mqtt;
        mqtt.host = host;
        mqtt.port = ini.read_integer("MQTT", "Port", 1883);
        mqtt.server = server;
        mqtt.prefix = prefix;
        mqtt.user = ini.read_string("MQTT", "User", "");
        // In MQTT a keep-alive of 0 turns the mechanism off; here 0, like anything below 5,
        // becomes 5.
        mqtt.keepalive_seconds = std::max(5, ini.read_integer("MQTT", "KeepAlive", 30));
        const std::string password_file = ini.read_string("MQTT", "PasswordFile", "");
        // Without a password file the broker is used with no password set; only a file that was
        // named and refused keeps out.mqtt empty.
        bool usable = true;
        if (!password_file.empty()) {
            if (auto secret = read_secret(password_file, problems)) mqtt.password = *secret;
            else usable = false;
        }
        if (usable) out.mqtt = mqtt;
    }
    if (ini.read_bool("Dashboard", "Enabled", true)) {
        DashboardSettings dashboard;
        dashboard.address = ini.read_string("Dashboard", "Address", "127.0.0.1");
        dashboard.port = ini.read_integer("Dashboard", "Port", 8470);
        dashboard.server = mqtt_topic_level(server);
        dashboard.mqtt_prefix = mqtt_topic_level(prefix);
        // Tests the accepted settings, not the host, so a broker refused over its password file is
        // not offered to the page either.
        if (out.mqtt) dashboard.mqtt_websocket_url = ini.read_string("MQTT", "WebSocket", "");
        // Held within 1 to 200: 0 becomes 1 and 500 becomes 200.
        dashboard.transfers_shown = std::clamp(ini.read_integer("Dashboard", "Transfers", 12), 1, 200);
        out.dashboard = dashboard;
    }
    if (ini.read_bool("MTConnect", "Enabled", false)) {
        ShdrSettings shdr;
        shdr.address = ini.read_string("MTConnect", "Address", "127.0.0.1");
        shdr.port = ini.read_integer("MTConnect", "Port", 7878);
        shdr.heartbeat_ms = std::max(1000, ini.read_integer("MTConnect", "Heartbeat", 10000));
        out.mtconnect = shdr;
    }
    return out;
}

// report is passed on without being moved, since a moved-from function could not serve the outputs
// built after the first.
StatusOutputs::StatusOutputs(const StatusOutputSettings& settings,
                             std::function<void(const std::string&)> report) {
    if (settings.mqtt) mqtt_ = std::make_unique<MqttPublisher>(*settings.mqtt, report);
    if (settings.dashboard) dashboard_ = std::make_unique<DashboardServer>(*settings.dashboard, report);
    if (settings.mtconnect) mtconnect_ = std::make_unique<ShdrAdapter>(*settings.mtconnect, report);
}

StatusOutputs::~StatusOutputs() = default;

void StatusOutputs::line_changed(const LineStatus& status) {
    if (mqtt_) mqtt_->line_changed(status);
    if (dashboard_) dashboard_->line_changed(status);
    if (mtconnect_) mtconnect_->line_changed(status);
}

void StatusOutputs::line_removed(const std::string& line) {
    if (mqtt_) mqtt_->line_removed(line);
    if (dashboard_) dashboard_->line_removed(line);
    if (mtconnect_) mtconnect_->line_removed(line);
}

void StatusOutputs::transfer_ended(const std::string& line, const std::string& journal_record) {
    if (mqtt_) mqtt_->transfer_ended(line, journal_record);
    if (dashboard_) dashboard_->transfer_ended(line, journal_record);
    if (mtconnect_) mtconnect_->transfer_ended(line, journal_record);
}

}  // namespace perfora
