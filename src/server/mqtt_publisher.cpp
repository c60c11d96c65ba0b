/*
 * Keeps the newest state of each line and a bounded backlog of ended transfers, and hands them to
 * libmosquitto as the connection allows. The listener calls record what is to go out and then try
 * a flush; the library's callbacks flush again on connecting and as messages leave. One mutex
 * guards this shared bookkeeping, and reports are made after it is released. A helper thread
 * exists only while the first connection attempt has yet to succeed.
 */
#include "server/mqtt_publisher.h"

#include <mosquitto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <QJsonDocument>

namespace perfora {
namespace {

std::string compact_json(const LineStatus& status) {
    return QJsonDocument(to_json(status)).toJson(QJsonDocument::Compact).toStdString();
}

// The static's initializer runs once per process, however many publishers are made, and C++ makes
// that thread-safe.
void init_library_once() {
    static const int done = [] {
        mosquitto_lib_init();
        return 0;
    }();
    (void)done;
}

}  // namespace

// "Lathe 2/A" becomes "Lathe_2_A", and an empty name becomes "_", so a topic has no empty level.
std::string mqtt_topic_level(const std::string& name) {
    std::string level = name.empty() ? std::string("_") : name;
    for (char& c : level) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters; unsigned, they are kept.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '+' || c == '#' || u <= ' ' || u == 0x7f) c = '_';
    }
    return level;
}

MqttPublisher::MqttPublisher(MqttSettings settings,
                             std::function<void(const std::string&)> report)
    : settings_(std::move(settings)), report_(std::move(report)) {
    init_library_once();
    // Cleaned once here, because the client id, the Last Will and every topic are built from these
    // two.
    settings_.server = mqtt_topic_level(settings_.server);
    settings_.prefix = mqtt_topic_level(settings_.prefix);
    // A broker closes the older of two connections with one id: two publishers of one name
    // (a server started twice, a test's second client) must not take turns throwing each
    // other out.
    std::random_device random;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", random());
    const std::string id = "perfora-" + settings_.server + "-" + tag;
    // `true` asks for a clean session, so the broker keeps nothing for this id between
    // connections. `this` comes back to the static callbacks as their object.
    mosq_ = mosquitto_new(id.c_str(), true, this);
    if (!mosq_) {
        // With mosq_ null the listener calls and the destructor return at once.
        if (report_) report_("MQTT: the client cannot be created; nothing is published.");
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!settings_.user.empty()) {
        mosquitto_username_pw_set(mosq_, settings_.user.c_str(),
                                  settings_.password.empty() ? nullptr
                                                             : settings_.password.c_str());
    }
    const std::string online = settings_.prefix + "/" + settings_.server + "/online";
    // The will travels in the connect request, so it must be set before connect_now(). 7 is the
    // length of "offline"; it goes out with QoS 1, retained.
    mosquitto_will_set(mosq_, online.c_str(), 7, "offline", 1, true);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::on_connect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::on_disconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::on_publish);
    // The library's own retries wait from 1 s, growing to at most 30 s.
    mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
    if (connect_now()) return;
    // A broker that is not there at the start is tried again here until it is; once
    // connected, the library's thread keeps the connection up by itself.
    starter_ = std::thread([this] {
        // The waits run 1, 2, 4, 8, 16 and then 30 s. The destructor's notify ends a wait early.
        auto delay = std::chrono::seconds(1);
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (stop_.wait_for(lock, delay, [this] { return stopping_; })) return;
            // connect_now() takes mutex_ itself, and a std::mutex cannot be locked twice by one
            // thread.
            lock.unlock();
            const bool connected = connect_now();
            lock.lock();
            if (connected) return;
            delay = std::min(delay * 2, std::chrono::seconds(30));
        }
    });
}

bool MqttPublisher::connect_now() {
    // Success means only that the attempt has begun. The broker's answer comes to on_connect,
    // which alone sets connected_.
    const int rc = mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                           settings_.keepalive_seconds);
    if (rc == MOSQ_ERR_SUCCESS) {
        mosquitto_loop_start(mosq_);
        std::lock_guard lock(mutex_);
        loop_started_ = true;
        return true;
    }
    const std::string reason =
        rc == MOSQ_ERR_ERRNO ? std::string(strerror(errno)) : std::string(mosquitto_strerror(rc));
    std::string message;
    {
        std::lock_guard lock(mutex_);
        // The flag is shared with on_connect and on_disconnect, so one outage gives one message
        // however many tries fail. The text is made under the lock but reported after it, so a
        // report that calls connected() does not deadlock.
        if (!reported_lost_) {
            reported_lost_ = true;
            message = "MQTT: the broker at " + settings_.host + ":" +
                      std::to_string(settings_.port) + " cannot be reached (" + reason +
                      "); trying again in the background.";
        }
    }
    if (!message.empty() && report_) report_(message);
    return false;
}

MqttPublisher::~MqttPublisher() {
    if (!mosq_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    // Joined without holding mutex_, which the thread needs to finish. Only afterwards is
    // loop_started_ final, since the thread may just have connected.
    if (starter_.joinable()) starter_.join();
    bool was_connected;
    bool loop_started;
    {
        std::lock_guard lock(mutex_);
        was_connected = connected_;
        loop_started = loop_started_;
        if (was_connected) {
            // A server that stops on purpose says so; the Last Will is for one that died.
            publish_locked(settings_.prefix + "/" + settings_.server + "/online", "offline",
                           true);
        }
    }
    mosquitto_disconnect(mosq_);
    // A broker that is away leaves the thread asleep between tries: it is not waited for.
    if (loop_started) mosquitto_loop_stop(mosq_, !was_connected);
    mosquitto_destroy(mosq_);
}

std::string MqttPublisher::line_topic(const std::string& line, const char* leaf) const {
    return settings_.prefix + "/" + settings_.server + "/" + mqtt_topic_level(line) + "/" + leaf;
}

bool MqttPublisher::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool MqttPublisher::publish_locked(const std::string& topic, const std::string& payload,
                                   bool retain) {
    int mid = 0;
    // The state is retained and sent again on every reconnect, so at most once is enough; a
    // transfer's end is said once and must arrive.
    const int qos = retain ? 0 : 1;
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    // Counts what the library has accepted; on_publish takes it off again when a QoS 0 message is
    // sent or a QoS 1 message is acknowledged.
    ++in_flight_;
    return true;
}

// Removals go first, then states, then transfers. An entry leaves its container only after the
// library took it, so a failure or a full window leaves the rest for the next flush.
void MqttPublisher::flush_locked() {
    if (!connected_) return;
    for (auto it = removed_.begin(); it != removed_.end() && in_flight_ < kInFlightLimit;) {
        // An empty retained message makes the broker drop the state it holds for the topic.
        if (!publish_locked(line_topic(*it, "state"), "", true)) return;
        it = removed_.erase(it);
    }
    for (auto it = unsent_.begin(); it != unsent_.end() && in_flight_ < kInFlightLimit;) {
        const auto state = states_.find(*it);
        if (state != states_.end() && !publish_locked(line_topic(*it, "state"), state->second, true))
            return;
        it = unsent_.erase(it);
    }
    while (!backlog_.empty() && in_flight_ < kInFlightLimit) {
        if (!publish_locked(line_topic(backlog_.front().first, "transfer"),
                            backlog_.front().second, false))
            return;
        backlog_.pop_front();
    }
}

void MqttPublisher::line_changed(const LineStatus& status) {
    if (!mosq_) return;
    std::string payload = compact_json(status);
    std::lock_guard lock(mutex_);
    // A line that is back must not have its new state cleared by a removal still waiting.
    removed_.erase(status.line);
    states_[status.line] = std::move(payload);
    // Only the name is queued, so several changes during a wait go out as one message with the
    // newest state.
    unsent_.insert(status.line);
    flush_locked();
}

void MqttPublisher::line_removed(const std::string& line) {
    if (!mosq_) return;
    std::lock_guard lock(mutex_);
    // Without this the next reconnect would publish the removed line again.
    states_.erase(line);
    unsent_.erase(line);
    removed_.insert(line);
    flush_locked();
}

void MqttPublisher::transfer_ended(const std::string& line, const std::string& journal_record) {
    if (!mosq_) return;
    std::lock_guard lock(mutex_);
    // The new record goes in first and the oldest gives way: with 256 waiting, the 257th pushes
    // out the first.
    backlog_.emplace_back(line, journal_record);
    while (backlog_.size() > kBacklog) backlog_.pop_front();
    flush_locked();
}

void MqttPublisher::on_connect(mosquitto*, void* object, int rc) {
    auto* self = static_cast<MqttPublisher*>(object);
    std::string message;
    {
        std::lock_guard lock(self->mutex_);
        if (rc != 0) {
            if (!self->reported_lost_) {
                self->reported_lost_ = true;
                message = "MQTT: the broker at " + self->settings_.host + ":" +
                          std::to_string(self->settings_.port) + " refuses the connection (" +
                          mosquitto_connack_string(rc) + "); trying again in the background.";
            }
        } else {
            self->connected_ = true;
            // Whatever was queued on the lost connection went with it.
            self->in_flight_ = 0;
            // Replaces the retained "offline" that the will or an earlier stop left at the broker.
            self->publish_locked(self->settings_.prefix + "/" + self->settings_.server + "/online",
                                 "online", true);
            for (const auto& [line, payload] : self->states_) self->unsent_.insert(line);
            self->flush_locked();
            // A first connection without trouble is not reported, only one that follows a reported
            // loss.
            if (self->reported_lost_) {
                self->reported_lost_ = false;
                message = "MQTT: connected to the broker at " + self->settings_.host + ":" +
                          std::to_string(self->settings_.port) + " again.";
            }
        }
    }
    if (!message.empty() && self->report_) self->report_(message);
}

void MqttPublisher::on_disconnect(mosquitto*, void* object, int rc) {
    auto* self = static_cast<MqttPublisher*>(object);
    std::string message;
    {
        std::lock_guard lock(self->mutex_);
        self->connected_ = false;
        // rc is 0 when the disconnect was asked for, as the destructor does, and that is no loss
        // to report.
        if (rc != 0 && !self->reported_lost_) {
            self->reported_lost_ = true;
            message = "MQTT: the connection to the broker at " + self->settings_.host + ":" +
                      std::to_string(self->settings_.port) +
                      " is lost; trying again in the background.";
        }
    }
    if (!message.empty() && self->report_) self->report_(message);
}

void MqttPublisher::on_publish(mosquitto*, void* object, int) {
    auto* self = static_cast<MqttPublisher*>(object);
    std::lock_guard lock(self->mutex_);
    // on_connect sets the count back to 0, so a late acknowledgement must not take it below.
    if (self->in_flight_ > 0) --self->in_flight_;
    // Waits until fewer than 256 of the 512 are out, so a full window is refilled in batches
    // rather than one message per acknowledgement.
    if (self->in_flight_ < kInFlightLimit / 2) self->flush_locked();
}

}  // namespace perfora
