#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/line_status.h"

namespace httplib {
class Server;
}

namespace perfora {

struct DashboardSettings {
    std::string address = "127.0.0.1";
    int port = 8470;  // 0: any free port (see port())
    std::string server;  // this server's name, as the tiles and the MQTT topics carry it
    // The broker's WebSocket address the page subscribes at ("ws://broker:9001"); empty: the
    // page takes its updates from this server (Server-Sent Events at /events).
    std::string mqtt_websocket_url;
    std::string mqtt_prefix = "perfora";
    int transfers_shown = 12;
    int keepalive_ms = 15000;  // a comment down an idle event stream, to find clients gone
};

// The dashboard over HTTP: the page's own files, from the program's resources, its settings
// (/config.json) and, for a page without a broker, the lines' state as Server-Sent Events
// (/events: a "snapshot" event, then "line", "removed" and "transfer" ones). Anything else is
// 404, any method but GET is refused: nothing of the disk is reachable and nothing changes.
// HTTP runs on threads of its own; the listener calls only queue the event and wake them.
class DashboardServer : public LineStatusListener {
  public:
    DashboardServer(DashboardSettings settings, std::function<void(const std::string&)> report);
    ~DashboardServer() override;
    DashboardServer(const DashboardServer&) = delete;
    DashboardServer& operator=(const DashboardServer&) = delete;

    // False when the address could not be bound (reported).
    bool listening() const { return port_ > 0; }
    int port() const { return port_; }

    void line_changed(const LineStatus& status) override;
    void line_removed(const std::string& line) override;
    void transfer_ended(const std::string& line, const std::string& journal_record) override;

    // Event-stream clients at once; more are answered 503 so the page's files stay served.
    static constexpr int kMaxStreams = 24;
    // Events kept for clients that are behind; one further behind starts again from a snapshot.
    static constexpr std::size_t kEventsKept = 8192;

  private:
    void push_event_locked(std::string event);
    std::string snapshot_locked() const;
    // The events after `cursor` (0: a snapshot first), waiting up to the keepalive for one;
    // empty once the server stops.
    std::string next_events(std::uint64_t& cursor);

    DashboardSettings settings_;
    std::function<void(const std::string&)> report_;
    std::map<std::string, std::string> files_;  // path -> content
    std::string config_json_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::atomic<bool> listen_ended_ = false;
    int port_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int streams_ = 0;
    std::map<std::string, std::string> lines_;  // line -> its status as JSON
    std::deque<std::string> transfers_;          // newest last: {"line":..,"record":{..}}
    std::deque<std::string> events_;             // SSE-framed, the newest last
    std::uint64_t last_event_ = 0;               // the number of the newest in events_
};

}  // namespace perfora
