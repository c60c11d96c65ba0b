// The set-up the README gives a shop, run as given: the broker's configuration with its
// password file and ACL, and the agent's sample Devices.xml against what the adapter sends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include <QFile>
#include <QJsonValue>
#include <QXmlStreamReader>

#include "server/dashboard_server.h"
#include "server/mqtt_publisher.h"
#include "server/shdr_adapter.h"
#include "status/mosquitto_broker.h"
#include "status/web_driver.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::MosquittoBroker;
using testing::TempDir;
using testing::WebDriver;

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. Text without a match comes back unchanged and without notice. `from` must not be empty,
// since an empty string is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Sleeps between checks and turns no Qt event loop, so `done` has to depend on work that goes on
// outside this thread. The check comes before the deadline, so a condition that already holds
// succeeds even with a zero timeout.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ShopSetup, TheSampleDevicesXmlNamesEveryItemTheAdapterSends) {
    QFile file(PERFORA_PACKAGING_DIR "/mtconnect/Devices.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::set<std::string> names;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"DataItem")
            names.insert(xml.attributes().value("name").toString().toStdString());
    }
    // atEnd() is also true after a parse error, so without this check a broken file would end the
    // loop early and show up below as missing names.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const std::string line : {"mill-1", "lathe-2"}) {
        LineStatus status;
        status.line = line;
        const std::string sent = shdr_lines(shdr_key(line), 0, nullptr, shdr_values(status));
        // Each line: a timestamp, then name|value pairs, or a message's name|code|text.
        std::size_t items = 0;
        std::size_t from = 0;
        for (std::size_t end = sent.find('\n'); end != std::string::npos; end = sent.find('\n', from)) {
            std::vector<std::string> fields;
            std::size_t at = from;
            // A bar beyond this line's end, or npos, is not below `end`, so the loop stops there
            // and the last field, which no bar follows, is added after it.
            for (std::size_t bar = sent.find('|', at); bar < end; bar = sent.find('|', at)) {
                fields.push_back(sent.substr(at, bar - at));
                at = bar + 1;
            }
            fields.push_back(sent.substr(at, end - at));
            from = end + 1;
            const bool message = fields.size() > 1 && fields[1].ends_with("_message");
            // Names sit at the odd positions: in time|a|1|b|2 they are fields 1 and 3. In a
            // message line field 3 is the text, not a name, so the loop leaves after field 1.
            for (std::size_t i = 1; i < fields.size(); i += 2) {
                EXPECT_TRUE(names.count(fields[i])) << fields[i] << " is sent but not in Devices.xml";
                ++items;
                if (message) break;
            }
        }
        // Four items on the first line and the message on the second make five. The count also
        // fails when nothing was parsed, where the name checks alone would pass.
        EXPECT_EQ(items, 5u) << sent;
    }
}

TEST(ShopSetup, TheBrokerAsTheReadmeSetsItUpLetsServersInByPasswordAndDashboardsRead) {
    if (access("/usr/bin/mosquitto_passwd", X_OK) != 0) GTEST_SKIP() << "no mosquitto_passwd";
    TempDir etc;
    // The broker drops to its own user before it reads the password file and the ACL.
    chmod(etc.path().c_str(), 0755);
    // -c creates the file anew, so it belongs to the first command alone; on the second it would
    // wipe out hall1. -b takes the password from the command line, so nothing prompts.
    ASSERT_EQ(std::system(("mosquitto_passwd -c -b " + etc.file("perfora.passwd").string() +
                           " hall1 s3cret >/dev/null 2>&1 && mosquitto_passwd -b " +
                           etc.file("perfora.passwd").string() + " hall2 0ther >/dev/null 2>&1")
                              .c_str()),
              0);
    chmod(etc.file("perfora.passwd").c_str(), 0644);
    std::string acl = testing::read_file(PERFORA_PACKAGING_DIR "/mosquitto/perfora.acl");
    testing::write_file(etc.file("perfora.acl"), acl);
    std::string config = testing::read_file(PERFORA_PACKAGING_DIR "/mosquitto/perfora.conf");
    // Fixed ports could clash with a broker already on this machine, so placeholders go in and the
    // test later asks the broker for its port() and websocket_port(). The patterns must match the
    // packaged file exactly, line end included, or the listener stays as it was.
    config = replaced(config, "listener 1883\n", "listener @PORT@ 127.0.0.1\n");
    config = replaced(config, "listener 9001\n", "listener @WS_PORT@ 127.0.0.1\n");
    config = replaced(config, "/etc/mosquitto/", etc.folder());
    MosquittoBroker broker(config);
    if (!broker.running()) GTEST_SKIP() << broker.why();

    MqttPublisher hall1({.host = "127.0.0.1", .port = broker.port(), .server = "hall1",
                         .user = "hall1", .password = "s3cret"},
                        nullptr);
    // Both are declared before `wrong`, whose callback uses them, so they are destroyed after it.
    std::mutex mutex;
    std::string refused;
    MqttPublisher wrong({.host = "127.0.0.1", .port = broker.port(), .server = "hall1",
                         .user = "hall1", .password = "guess"},
                        [&](const std::string& text) {
                            std::lock_guard lock(mutex);
                            refused += text;
                        });
    // hall2 may not write hall1's topics: the broker drops what it tries.
    MqttPublisher intruder({.host = "127.0.0.1", .port = broker.port(), .server = "hall1",
                            .user = "hall2", .password = "0ther"},
                           nullptr);
    EXPECT_TRUE(wait_until([&] { return hall1.connected() && intruder.connected(); },
                           std::chrono::seconds(5)));
    EXPECT_TRUE(wait_until([&] {
        std::lock_guard lock(mutex);
        return refused.find("refuses the connection") != std::string::npos;
    }, std::chrono::seconds(5))) << refused;
    EXPECT_FALSE(wrong.connected());
    LineStatus mill;
    mill.line = "mill-1";
    mill.state = LineState::kSending;
    hall1.line_changed(mill);
    LineStatus fake;
    fake.line = "intruder";
    fake.state = LineState::kError;
    intruder.line_changed(fake);

    WebDriver browser;
    if (!browser.ready()) GTEST_SKIP() << browser.why();
    // The test hands this page object no line status, so a tile can get there only by way of the
    // broker's WebSocket.
    DashboardServer page({.port = 0, .server = "hall1",
                          .mqtt_websocket_url =
                              "ws://127.0.0.1:" + std::to_string(broker.websocket_port())},
                         nullptr);
    ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(page.port()) + "/"));
    // Until the tile exists the script returns null, whose toString() is empty, so polling goes
    // on.
    EXPECT_TRUE(browser.wait_for(
        "const t = document.querySelector('.tile[data-key=\"hall1/mill-1\"]');"
        "return t ? t.dataset.state : null;",
        [](const QJsonValue& v) { return v.toString() == "sending"; }));
    // A tile that should not come cannot be waited for, so allow it some time and then count. The
    // one tile is mill-1; a second would mean that hall2's write got through.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(browser.run("return document.querySelectorAll('.tile').length").toInt(), 1);
}

}  // namespace
}  // namespace perfora
