#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <condition_variable>
#include <set>
#include <string>

#include "server/line_status.h"

struct mosquitto;

namespace perfora {

struct MqttSettings {
    std::string host;  // the broker; empty: no MQTT
    int port = 1883;
    std::string server;           // this server's name in the topics
    std::string prefix = "perfora";
    std::string user;             // empty: anonymous
    std::string password;
    int keepalive_seconds = 30;
};

// Publishes the lines' state to the shop's broker:
//   <prefix>/<server>/online            "online" / "offline" (the Last Will), retained
//   <prefix>/<server>/<line>/state      the line's status as JSON, retained (empty: removed)
//   <prefix>/<server>/<line>/transfer   a transfer's journal record, as it ended
// libmosquitto's own thread does the network and the reconnecting; the calls below only hand
// it a message, so a broker that is down, slow or refuses never holds up the server. While the
// broker is away the latest state of every line is kept and published again on reconnect,
// with the transfers that ended meanwhile (the newest kBacklog of them).
class MqttPublisher : public LineStatusListener {
  public:
    // `report` hears, on the publisher's own thread, once each, that the broker is lost and
    // that it is back.
    MqttPublisher(MqttSettings settings, std::function<void(const std::string&)> report);
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void line_changed(const LineStatus& status) override;
    void line_removed(const std::string& line) override;
    void transfer_ended(const std::string& line, const std::string& journal_record) override;

    bool connected() const;

    static constexpr std::size_t kBacklog = 256;
    // Messages handed to the library and not yet acknowledged, past which a line's newest
    // state waits in memory rather than pile up behind a slow broker.
    static constexpr int kInFlightLimit = 512;

  private:
    static void on_connect(mosquitto* mosq, void* self, int rc);
    static void on_disconnect(mosquitto* mosq, void* self, int rc);
    static void on_publish(mosquitto* mosq, void* self, int mid);

    // Starts the connection and the library's thread; false, reported once, when the broker
    // cannot be reached now.
    bool connect_now();
    std::string line_topic(const std::string& line, const char* leaf) const;
    // Publishes what waits: every line whose newest state is not out, then the backlog.
    // Called with mutex_ held.
    void flush_locked();
    bool publish_locked(const std::string& topic, const std::string& payload, bool retain);

    MqttSettings settings_;
    std::function<void(const std::string&)> report_;
    mosquitto* mosq_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool loop_started_ = false;
    std::thread starter_;
    bool connected_ = false;
    bool reported_lost_ = false;
    int in_flight_ = 0;
    std::map<std::string, std::string> states_;  // line -> its newest state's payload
    std::set<std::string> unsent_;                // lines whose newest state is not out
    std::set<std::string> removed_;               // lines to clear at the broker
    std::deque<std::pair<std::string, std::string>> backlog_;  // line, journal record
};

// The topic level a line's or server's name becomes: MQTT's wildcards and level separator,
// control characters and blanks turned to '_'.
std::string mqtt_topic_level(const std::string& name);

}  // namespace perfora
