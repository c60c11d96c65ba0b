/*
 * Checks MqttPublisher against a real mosquitto, with MqttRecorder as the subscriber that shows
 * what arrived. States, removals and transfers go in through direct calls, and the tests wait with
 * a time limit for the messages they cause. Outages are made by killing the broker and starting it
 * again on the same port, while the publisher's reports are gathered and counted. For the Last
 * Will, this test program runs itself as a child and kills it.
 */
#include "server/mqtt_publisher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "serial/transfer_journal.h"
#include "status/mosquitto_broker.h"

namespace perfora {
namespace {

using testing::MosquittoBroker;
using testing::MqttMessage;
using testing::MqttRecorder;

// Text that isn't JSON gives an empty object, whose keys read as empty or 0, so a bad payload
// fails a comparison instead of stopping the test.
QJsonObject json(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// Keeps the order of arrival, so the n-th entry can be compared with the n-th state published.
std::vector<MqttMessage> on_topic(const std::vector<MqttMessage>& all, const std::string& topic) {
    std::vector<MqttMessage> out;
    for (const auto& m : all)
        if (m.topic == topic) out.push_back(m);
    return out;
}

// Line count is fixed at 100, so the percentage equals the line: at_line 40 gives 40 percent and a
// change time of 1800000000040. Only a held state carries seconds, and an idle one has no program.
LineStatus status_of(LineState state, std::int64_t at_line, const std::string& result = "") {
    LineStatus s;
    s.line = "mill1";
    s.format = "Fanuc";
    s.port = "/dev/ttyUSB0";
    s.state = state;
    s.program = state == LineState::kIdle ? "" : "O1234.nc";
    s.at_line = at_line;
    s.line_count = 100;
    s.percent = static_cast<int>(at_line);
    s.held_seconds = state == LineState::kHeld ? 3 : 0;
    s.last_result = result;
    s.changed_ms = 1'800'000'000'000 + at_line;
    return s;
}

// Gathers what the publisher reports. The lock lets the reports come from another thread than the
// one that reads them. The sink keeps a pointer to this object, which therefore has to outlive the
// publisher; the tests declare it first.
class Reports {
  public:
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        };
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A server's lines change after it has come up; before, only the newest state is kept.
bool wait_connected(const MqttPublisher& publisher) {
    // Polls for up to 500 times 10 ms, about five seconds, and asks once more at the end for the
    // answer.
    for (int i = 0; i < 500 && !publisher.connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return publisher.connected();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define REQUIRE_BROKER(broker) \
    if (!(broker).running()) GTEST_SKIP() << (broker).why()

TEST(MqttPublisher, StatesOfASendAHoldALostPortAndAReceiveArriveInOrderAndTheLastIsRetained) {
    MosquittoBroker broker;
    REQUIRE_BROKER(broker);
    // Subscribed before the publisher exists, so it sees each message as it is sent; a late
    // subscriber would be handed only the retained one.
    MqttRecorder live(broker.port(), "perfora/#");
    ASSERT_TRUE(live.wait_subscribed());
    MqttPublisher publisher({.host = "127.0.0.1", .port = broker.port(), .server = "hall1"}, {});
    // Without this wait the six states could shrink to the newest one, and the count below would
    // not be reached.
    ASSERT_TRUE(wait_connected(publisher));

    const std::vector<LineStatus> steps = {
        status_of(LineState::kSending, 10),
        status_of(LineState::kHeld, 40),
        status_of(LineState::kSending, 41),
        status_of(LineState::kError, 60, "Serial Port Lost"),
        status_of(LineState::kReceiving, 5, "Serial Port Lost"),
        status_of(LineState::kIdle, 0, "Finished Receiving"),
    };
    for (const auto& step : steps) publisher.line_changed(step);
    // The slash, the blank and the hash each become an underscore, so "lathe/2 #" is published as
    // lathe_2__.
    LineStatus other = status_of(LineState::kSending, 1);
    other.line = "lathe/2 #";
    publisher.line_changed(other);
    publisher.line_removed(other.line);
    JournalRecord record;
    record.direction = "receive";
    record.file = "O1234.nc";
    record.result = "Finished Receiving";
    record.lines = 100;
    publisher.transfer_ended("mill1", journal_line(record));

    const std::string state_topic = "perfora/hall1/mill1/state";
    // Exactly six states and one transfer. The transfer was published last, so its arrival also
    // means that the messages before it have had their turn.
    ASSERT_TRUE(live.wait_for([&](const auto& all) {
        return on_topic(all, state_topic).size() == steps.size() &&
               on_topic(all, "perfora/hall1/mill1/transfer").size() == 1;
    })) << live.messages().size() << " messages";
    const auto states = on_topic(live.messages(), state_topic);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const QJsonObject o = json(states[i].payload);
        EXPECT_EQ(o["state"].toString().toStdString(), line_state_word(steps[i].state)) << i;
        EXPECT_EQ(o["at_line"].toInteger(), steps[i].at_line) << i;
        EXPECT_EQ(o["line_count"].toInteger(), 100) << i;
        EXPECT_EQ(o["held_seconds"].toInteger(), steps[i].held_seconds) << i;
        EXPECT_EQ(o["last_result"].toString().toStdString(), steps[i].last_result) << i;
        EXPECT_EQ(o["program"].toString().toStdString(), steps[i].program) << i;
        EXPECT_FALSE(o["time"].toString().isEmpty()) << i;
    }
    const auto transfer = on_topic(live.messages(), "perfora/hall1/mill1/transfer");
    EXPECT_EQ(json(transfer[0].payload)["result"].toString(), "Finished Receiving");
    EXPECT_FALSE(transfer[0].retained);
    const auto online = on_topic(live.messages(), "perfora/hall1/online");
    ASSERT_FALSE(online.empty());
    EXPECT_EQ(online.front().payload, "online");
    // The odd name became one topic level; its removal cleared what was retained for it.
    const auto odd = on_topic(live.messages(), "perfora/hall1/lathe_2__/state");
    // Two messages: the state and then its removal.
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[1].payload, "");

    // Who subscribes later is handed the newest state, the server's word, and nothing of the
    // removed line.
    MqttRecorder later(broker.port(), "perfora/#");
    ASSERT_TRUE(later.wait_for([&](const auto& all) {
        return !on_topic(all, state_topic).empty() && !on_topic(all, "perfora/hall1/online").empty();
    }));
    // That something doesn't come can't be waited for, so unwanted messages get a moment to arrive
    // before the list is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto retained = later.messages();
    EXPECT_EQ(on_topic(retained, state_topic).size(), 1u);
    // The flag is set because the broker had stored this message before the subscription.
    EXPECT_TRUE(on_topic(retained, state_topic)[0].retained);
    EXPECT_EQ(json(on_topic(retained, state_topic)[0].payload)["state"].toString(), "idle");
    EXPECT_TRUE(on_topic(retained, "perfora/hall1/lathe_2__/state").empty());
    // Only a late subscriber can show that the transfer wasn't kept, since the broker clears the
    // retain flag on what it forwards to those already subscribed.
    EXPECT_TRUE(on_topic(retained, "perfora/hall1/mill1/transfer").empty());
}

TEST(MqttPublisher, ABrokerKilledMidSendHoldsUpNoCallIsReportedOnceAndGetsTheStateAgain) {
    MosquittoBroker broker;
    REQUIRE_BROKER(broker);
    Reports reports;
    MqttPublisher publisher({.host = "127.0.0.1", .port = broker.port(), .server = "hall1"},
                            reports.sink());
    {
        MqttRecorder first(broker.port(), "perfora/hall1/mill1/state");
        publisher.line_changed(status_of(LineState::kSending, 1));
        // The arrival proves that the publisher was connected, so what follows is a lost
        // connection and not a first one that failed. The recorder is gone before the broker is
        // killed.
        ASSERT_TRUE(first.wait_for([](const auto& all) { return !all.empty(); }));
    }
    broker.kill();

    // The send goes on while the broker is away: every change is handed over at once.
    auto slowest = std::chrono::nanoseconds(0);
    const auto started = std::chrono::steady_clock::now();
    int at = 2;
    // Hands over several hundred states in a second and a half and keeps the longest time a single
    // call took.
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1500)) {
        const auto before = std::chrono::steady_clock::now();
        publisher.line_changed(status_of(LineState::kSending, at++));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A call that waited for the network or a reconnect would be likely to exceed this bound.
    EXPECT_LT(slowest, std::chrono::milliseconds(20));
    EXPECT_FALSE(publisher.connected());

    ASSERT_TRUE(broker.start()) << broker.why();
    MqttRecorder again(broker.port(), "perfora/hall1/#");
    // The counter was raised after each use: if the loop ended with state 600, it stands at 601
    // and the last line is 600.
    const int last = at - 1;
    // Only the last state is asked for; the states in between may be missing. The longer limit
    // leaves the publisher time to reconnect.
    ASSERT_TRUE(again.wait_for(
        [&](const auto& all) {
            for (const auto& m : on_topic(all, "perfora/hall1/mill1/state"))
                if (json(m.payload)["at_line"].toInteger() == last) return true;
            return false;
        },
        std::chrono::seconds(15)));
    ASSERT_TRUE(again.wait_for([](const auto& all) {
        const auto online = on_topic(all, "perfora/hall1/online");
        return !online.empty() && online.back().payload == "online";
    }));
    // The same outage said once, and its end once.
    const auto texts = reports.texts();
    // Hundreds of changes fell into the outage, yet it gives two reports: the loss and the return.
    ASSERT_EQ(texts.size(), 2u) << (texts.empty() ? "" : texts[0]);
    EXPECT_NE(texts[0].find("lost"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("again"), std::string::npos) << texts[1];
}

TEST(MqttPublisher, ABrokerThatComesUpLaterIsConnectedToInTheBackground) {
    MosquittoBroker broker;
    REQUIRE_BROKER(broker);
    // Started and killed again, so that the port is known and configured but nobody listens on it.
    broker.kill();
    Reports reports;
    const auto before = std::chrono::steady_clock::now();
    MqttPublisher publisher({.host = "127.0.0.1", .port = broker.port(), .server = "hall2"},
                            reports.sink());
    publisher.line_changed(status_of(LineState::kWaiting, 0));
    // Covers the constructor and the first change together: neither may wait for a broker that
    // isn't there.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));

    ASSERT_TRUE(broker.start()) << broker.why();
    // Subscribes only after the restart, so the state may come live or retained; either one
    // satisfies the wait.
    MqttRecorder recorder(broker.port(), "perfora/hall2/mill1/state");
    ASSERT_TRUE(recorder.wait_for(
        [](const auto& all) {
            return !all.empty() && json(all.back().payload)["state"].toString() == "waiting";
        },
        std::chrono::seconds(15)));
    // Two reports in all, however many attempts to connect were made in between.
    EXPECT_EQ(reports.texts().size(), 2u);
}

TEST(MqttPublisher, AServerKilledLeavesItsLastWillOffline) {
    MosquittoBroker broker;
    REQUIRE_BROKER(broker);
    MqttRecorder recorder(broker.port(), "perfora/doomed/#");
    ASSERT_TRUE(recorder.wait_subscribed());
    const pid_t child = fork();
    if (child == 0) {
        // The variable is set after the fork and so only in the child, which then runs this same
        // program anew through /proc/self/exe and finds the broker's port in it.
        setenv("PERFORA_TEST_MQTT_CHILD", std::to_string(broker.port()).c_str(), 1);
        execl("/proc/self/exe", "status_tests", nullptr);
        _exit(127);
    }
    // The last word counts, since "online" stays in the list after "offline" has come.
    const auto last_online = [](const std::vector<MqttMessage>& all) {
        const auto online = on_topic(all, "perfora/doomed/online");
        return online.empty() ? std::string() : online.back().payload;
    };
    // Kept in a variable and asserted only after the kill, so that the child is ended and reaped
    // even if it never came up.
    const bool up = recorder.wait_for([&](const auto& all) {
        return last_online(all) == "online" && !on_topic(all, "perfora/doomed/mill1/state").empty();
    });
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(up);
    EXPECT_TRUE(recorder.wait_for([&](const auto& all) { return last_online(all) == "offline"; }));
}

TEST(MqttPublisher, AServerThatStopsSaysOffline) {
    MosquittoBroker broker;
    REQUIRE_BROKER(broker);
    MqttRecorder recorder(broker.port(), "perfora/hall3/online");
    ASSERT_TRUE(recorder.wait_subscribed());
    {
        MqttPublisher publisher({.host = "127.0.0.1", .port = broker.port(), .server = "hall3"}, {});
        // Without this wait the publisher could be destroyed before it had ever connected, and
        // there would be nothing to take back.
        ASSERT_TRUE(recorder.wait_for([](const auto& all) { return !all.empty(); }));
    }
    // A broker discards the will of a client that disconnects in good order, so for such a stop
    // the word has to be published by the publisher itself.
    EXPECT_TRUE(recorder.wait_for(
        [](const auto& all) { return !all.empty() && all.back().payload == "offline"; }));
}

TEST(MqttTopicLevel, WildcardsSeparatorsAndBlanksBecomeUnderscores) {
    const std::pair<std::string, std::string> cases[] = {
        {"mill1", "mill1"}, {"hall/2", "hall_2"}, {"a+b#c", "a_b_c"},
        {"Fräse 3", "Fräse_3"}, {"", "_"}, {"tab\there", "tab_here"},
    };
    // A slash would split the name into two topic levels, and plus and hash are wildcards that
    // MQTT forbids in a published topic. Letters outside ASCII are kept: in "Fräse 3" only the
    // blank changes.
    for (const auto& [name, level] : cases) EXPECT_EQ(mqtt_topic_level(name), level) << name;
}

}  // namespace
}  // namespace perfora
