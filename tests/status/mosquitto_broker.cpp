/*
 * Runs a real mosquitto as a child process and records, through libmosquitto, what a subscriber is
 * sent. The configuration is written once with both ports filled in; start() launches the broker
 * on it and returns when both listeners accept, so kill() and start() can follow each other on the
 * same ports. The recorder's callbacks run on libmosquitto's own thread, store under a mutex what
 * they get, and wake the test thread that waits for it.
 */
#include "status/mosquitto_broker.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace perfora::testing {
namespace {

// Connects and closes again without sending a byte: all it tells is whether something listens on
// the port.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// The address asks for port 0, so bind() takes a free one and getsockname() reads back which. The
// socket is closed before the return, so that the server under test can bind the number.
int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The order of lines matters: the protocol belongs to the listener above it, so the second speaks
// WebSockets and the first stays plain MQTT.
MosquittoBroker::MosquittoBroker()
    : MosquittoBroker("per_listener_settings false\n"
                      "allow_anonymous true\n"
                      "listener @PORT@ 127.0.0.1\n"
                      "listener @WS_PORT@ 127.0.0.1\n"
                      "protocol websockets\n") {}

MosquittoBroker::MosquittoBroker(const std::string& config)
    : port_(free_loopback_port()), websocket_port_(free_loopback_port()) {
    // PERFORA_TEST_BROKER_LOG names a file for the broker's full log, to see why a test failed.
    const char* log = std::getenv("PERFORA_TEST_BROKER_LOG");
    std::string text = "persistence false\n" +
                       (log ? "log_dest file " + std::string(log) + "\nlog_type all\n"
                            : std::string("log_dest none\n")) +
                       config;
    for (const auto& [mark, port] : {std::pair{std::string("@PORT@"), port_},
                                     std::pair{std::string("@WS_PORT@"), websocket_port_}}) {
        // Turns "listener @PORT@" into, say, "listener 40123". The search may begin at the front
        // each time because digits never form a mark again, and @PORT@ doesn't occur within
        // @WS_PORT@.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(port));
    }
    write_file(dir_.file("mosquitto.conf"), text);
    // The outcome isn't returned from here; tests ask running() and why().
    start();
}

MosquittoBroker::~MosquittoBroker() { kill(); }

// Call it only while no broker runs: pid_ is the one handle on the child, and the fork replaces
// it.
bool MosquittoBroker::start() {
    if (access("/usr/sbin/mosquitto", X_OK) != 0) {
        why_ = "mosquitto is not installed (dev/setup installs it)";
        return false;
    }
    const std::string config = dir_.file("mosquitto.conf").string();
    pid_ = fork();
    if (pid_ == 0) {
        execl("/usr/sbin/mosquitto", "mosquitto", "-c", config.c_str(), nullptr);
        _exit(127);
    }
    // Tries for about four seconds, 200 times 20 ms, and wants both listeners, since a test may
    // use either at once.
    for (int i = 0; i < 200; ++i) {
        if (accepts(port_) && accepts(websocket_port_)) return true;
        int status = 0;
        // A broker that has already exited ends the wait early.
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why_ = "mosquitto did not start on port " + std::to_string(port_);
    kill();
    return false;
}

// Waiting for the child makes sure that it is gone, and its listeners with it, before start() is
// called again. Resetting pid_ lets the destructor follow an explicit kill without harm.
void MosquittoBroker::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

MqttRecorder::MqttRecorder(int port, const std::string& filter) : filter_(filter) {
    mosquitto_lib_init();
    // Without a client id the library makes one up, which it allows only with a clean session. The
    // last argument comes back to the callbacks as their object.
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(mosq_, &MqttRecorder::on_connect);
    mosquitto_subscribe_callback_set(mosq_, &MqttRecorder::on_subscribe);
    mosquitto_message_callback_set(mosq_, &MqttRecorder::on_message);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    // Returns without waiting for the broker. The callbacks are set before the loop thread starts,
    // so no event is missed.
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
    mosquitto_loop_start(mosq_);
}

MqttRecorder::~MqttRecorder() {
    // The thread must have ended before the client is destroyed and the members its callbacks use
    // go away.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

void MqttRecorder::on_connect(mosquitto* mosq, void* self, int rc) {
    // Done at each connect, as a clean session loses its subscriptions when the connection ends.
    if (rc == 0) mosquitto_subscribe(mosq, nullptr, static_cast<MqttRecorder*>(self)->filter_.c_str(), 1);
}

void MqttRecorder::on_subscribe(mosquitto*, void* object, int, int, const int*) {
    auto* self = static_cast<MqttRecorder*>(object);
    std::lock_guard lock(self->mutex_);
    self->subscribed_ = true;
    self->changed_.notify_all();
}

void MqttRecorder::on_message(mosquitto*, void* object, const mosquitto_message* message) {
    auto* self = static_cast<MqttRecorder*>(object);
    std::lock_guard lock(self->mutex_);
    // The message is the library's and is gone after the callback, so topic and payload are
    // copied.
    self->messages_.push_back(
        {message->topic,
         std::string(static_cast<const char*>(message->payload),
                     static_cast<std::size_t>(message->payloadlen)),
         message->retain});
    self->changed_.notify_all();
}

std::vector<MqttMessage> MqttRecorder::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool MqttRecorder::wait_for(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                            std::chrono::milliseconds timeout) const {
    // The condition is tested first, so messages that came before the call count. It runs with the
    // mutex held and must not call messages() on the same recorder, which would lock it again.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

bool MqttRecorder::wait_subscribed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return subscribed_; });
}

}  // namespace perfora::testing
