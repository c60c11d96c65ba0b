#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct mosquitto;
struct mosquitto_message;

namespace perfora::testing {

// A free TCP port on the loopback, as the system hands one out at that moment.
int free_loopback_port();

// A real mosquitto on 127.0.0.1, started for the test: plain MQTT on port(), MQTT over
// WebSockets on websocket_port(), anonymous, nothing kept on disk.
class MosquittoBroker {
  public:
    MosquittoBroker();
    // With a configuration of the test's: @PORT@ and @WS_PORT@ in it stand for the ports.
    explicit MosquittoBroker(const std::string& config);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }
    int websocket_port() const { return websocket_port_; }
    // Killed outright, as a crash or a pulled cable would leave it; started again on the
    // same ports (it has forgotten every retained message).
    void kill();
    bool start();

  private:
    TempDir dir_;
    int port_;
    int websocket_port_;
    pid_t pid_ = -1;
    std::string why_;
};

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber of the test's own, on libmosquitto, that keeps every message it is sent.
class MqttRecorder {
  public:
    MqttRecorder(int port, const std::string& filter);
    ~MqttRecorder();
    MqttRecorder(const MqttRecorder&) = delete;
    MqttRecorder& operator=(const MqttRecorder&) = delete;

    std::vector<MqttMessage> messages() const;
    // Waits until `done` holds for the messages so far; false at the timeout.
    bool wait_for(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_subscribed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    static void on_connect(mosquitto*, void* self, int rc);
    static void on_subscribe(mosquitto*, void* self, int, int, const int*);
    static void on_message(mosquitto*, void* self, const ::mosquitto_message* message);

    std::string filter_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<MqttMessage> messages_;
};

}  // namespace perfora::testing
