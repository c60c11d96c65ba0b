#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/dashboard_server.h"
#include "server/line_status.h"
#include "server/mqtt_publisher.h"
#include "server/shdr_adapter.h"

namespace perfora {

class IniFile;

// Where the lines' state goes, as the server's configuration file says:
//   [MQTT]       Host (none: no broker), Port=1883, Server (this server's name in the topics;
//                by default the server's own name), Prefix=perfora, User, PasswordFile, KeepAlive=30,
//                WebSocket (the broker's ws:// address for the dashboard page)
//   [Dashboard]  Enabled=1, Address=127.0.0.1, Port=8470, Transfers=12
//   [MTConnect]  Enabled=0, Address=127.0.0.1, Port=7878, Heartbeat=10000
struct StatusOutputSettings {
    std::optional<MqttSettings> mqtt;
    std::optional<DashboardSettings> dashboard;
    std::optional<ShdrSettings> mtconnect;
};

// Reads the three sections. The MQTT password is the first line of PasswordFile, which must
// be readable by its owner only: a file that others may read is refused, with the reason in
// `problems`, and the broker is then not used, rather than used with a leaked secret.
// `server_name` names the server where [MQTT] Server does not (the host's name when empty).
StatusOutputSettings read_status_output_settings(const IniFile& ini, const std::string& server_name,
                                                 std::string& problems);

// Owns the publisher, the dashboard and the adapter that the settings ask for, and passes the
// server's every change to each.
class StatusOutputs : public LineStatusListener {
  public:
    StatusOutputs(const StatusOutputSettings& settings,
                  std::function<void(const std::string&)> report);
    ~StatusOutputs() override;

    MqttPublisher* mqtt() const { return mqtt_.get(); }
    DashboardServer* dashboard() const { return dashboard_.get(); }
    ShdrAdapter* mtconnect() const { return mtconnect_.get(); }

    void line_changed(const LineStatus& status) override;
    void line_removed(const std::string& line) override;
    void transfer_ended(const std::string& line, const std::string& journal_record) override;

  private:
    std::unique_ptr<MqttPublisher> mqtt_;
    std::unique_ptr<DashboardServer> dashboard_;
    std::unique_ptr<ShdrAdapter> mtconnect_;
};

}  // namespace perfora
