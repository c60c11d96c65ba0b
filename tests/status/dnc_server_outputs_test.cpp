// perfora-dnc itself, with its outputs configured in perfora-dnc.ini: a line's state at the
// broker, on the dashboard and at an MTConnect agent; the Last Will once it is killed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <thread>

#include "status/mosquitto_broker.h"
#include "status/shdr_client.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::MosquittoBroker;
using testing::MqttMessage;
using testing::MqttRecorder;
using testing::ShdrClient;
using testing::TempDir;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Messages are in order of arrival, so the last match wins: "online" followed by "offline" gives
// "offline". The word "(none)" stands for a topic on which nothing came.
std::string last_on(const std::vector<MqttMessage>& all, const std::string& topic) {
    std::string payload = "(none)";
    for (const auto& m : all)
        if (m.topic == topic) payload = m.payload;
    return payload;
}

TEST(DncServerOutputs, OneLineReachesBrokerDashboardAndAgentAndTheLastWillFollowsAKill) {
    MosquittoBroker broker;
    if (!broker.running()) GTEST_SKIP() << broker.why();
    int controller = -1, machine = -1;
    char machine_name[256] = {};
    // The pseudo terminal takes the place of the machine's serial port, and its name goes into the
    // configuration as Port. Both ends stay open until the server is gone, because closing the
    // controller end would hang up the line.
    ASSERT_EQ(openpty(&controller, &machine, machine_name, nullptr, nullptr), 0);

    TempDir dir;
    std::filesystem::create_directories(dir.file("config"));
    std::filesystem::create_directories(dir.file("nc"));
    const int dashboard_port = testing::free_loopback_port();
    const int shdr_port = testing::free_loopback_port();
    // The section's name is what Format=Fanuc in the other file refers to.
    testing::write_file(dir.file("config/dnc.ini"), "[Fanuc]\nDefaultDir=" + dir.file("nc").string() + "\n");
    testing::write_file(
        dir.file("config/perfora-dnc.ini"),
        "[Server]\nName=hall1\n"
        "[Line mill-1]\nFormat=Fanuc\nPort=" + std::string(machine_name) + "\n"
        "[MQTT]\nHost=127.0.0.1\nPort=" + std::to_string(broker.port()) + "\n"
        "WebSocket=ws://127.0.0.1:" + std::to_string(broker.websocket_port()) + "\n"
        "[Dashboard]\nPort=" + std::to_string(dashboard_port) + "\n"
        "[MTConnect]\nEnabled=1\nPort=" + std::to_string(shdr_port) + "\n");
    // Subscribed before the server starts, so that its first messages are seen as they are
    // published.
    MqttRecorder recorder(broker.port(), "perfora/hall1/#");
    ASSERT_TRUE(recorder.wait_subscribed());

    const pid_t server = fork();
    if (server == 0) {
        const int log = ::open(dir.file("server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 2);
        execl(PERFORA_DNC_PATH, "perfora-dnc", "--config", dir.file("config").c_str(), "--state",
              dir.file("state").c_str(), "--socket", dir.file("control.sock").c_str(), nullptr);
        _exit(127);
    }
    const auto log = [&] { return testing::read_file(dir.file("server.log")); };

    // Both conditions are judged over all messages so far, so it doesn't matter which of the two
    // topics comes first.
    EXPECT_TRUE(recorder.wait_for([](const auto& all) {
        return last_on(all, "perfora/hall1/online") == "online" &&
               has(last_on(all, "perfora/hall1/mill-1/state"), "\"line\":\"mill-1\"");
    })) << log();

    httplib::Client dashboard("127.0.0.1", dashboard_port);
    auto config = dashboard.Get("/config.json");
    // A broker that has heard from the server says nothing about the dashboard's port. A refused
    // connection gives an empty result and is tried again, up to 200 times 20 ms, about four
    // seconds.
    for (int i = 0; i < 200 && !config; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        config = dashboard.Get("/config.json");
    }
    ASSERT_TRUE(config) << log();
    EXPECT_TRUE(has(config->body, "\"server\":\"hall1\"")) << config->body;
    // The browser is given the WebSocket address from the configuration, not the port for plain
    // MQTT that the server itself uses.
    EXPECT_TRUE(has(config->body, "ws://127.0.0.1:" + std::to_string(broker.websocket_port())));

    ShdrClient agent(shdr_port);
    ASSERT_TRUE(agent.connected()) << log();
    // The line mill-1 appears here as mill_1, with an underscore in place of the hyphen.
    EXPECT_TRUE(agent.wait_for([](const std::string& r) {
        return has(r, "|mill_1_avail|") && has(r, "|mill_1_message|");
    })) << agent.received();
    agent.send("* PING\n");
    // The number in the answer is the heartbeat the adapter promises the agent, in milliseconds:
    // ten seconds.
    EXPECT_TRUE(agent.wait_for([](const std::string& r) { return has(r, "* PONG 10000\n"); }));

    // SIGKILL leaves the server no chance to publish anything more, so the "offline" awaited next
    // can only be the Last Will, sent by the broker when the connection breaks.
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(recorder.wait_for(
        [](const auto& all) { return last_on(all, "perfora/hall1/online") == "offline"; }));
    close(controller);
    close(machine);
}

}  // namespace
}  // namespace perfora
