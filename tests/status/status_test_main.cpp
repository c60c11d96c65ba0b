#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <QCoreApplication>

#include "server/mqtt_publisher.h"

// Run as "a server that will be killed": publishes one line's state to the broker on the port
// in PERFORA_TEST_MQTT_CHILD and waits to be killed.
static int run_publisher_to_be_killed(int port) {
    perfora::MqttPublisher publisher({.host = "127.0.0.1", .port = port, .server = "doomed"}, {});
    perfora::LineStatus status;
    status.line = "mill1";
    status.state = perfora::LineState::kSending;
    publisher.line_changed(status);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int main(int argc, char** argv) {
    if (const char* port = std::getenv("PERFORA_TEST_MQTT_CHILD"))
        return run_publisher_to_be_killed(std::atoi(port));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
