// The dashboard in a real headless chromium: the tiles follow a send that is held and
// released, one page shows two servers on one broker, and a change reaches the page within a
// second with 64 busy lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include "serial/transfer_journal.h"
#include "server/dashboard_server.h"
#include "server/mqtt_publisher.h"
#include "status/mosquitto_broker.h"
#include "status/web_driver.h"

namespace perfora {
namespace {

using testing::MosquittoBroker;
using testing::WebDriver;

// Wall-clock time, because the page subtracts it from its own Date.now(); a steady clock would
// have no common zero with the browser.
std::int64_t now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Fills in the derived fields the way a running line would have them. 300 of 1600 lines gives 18
// percent, cut down from 18.75, and (1600 - 300) / 4 = 325 seconds left. Without a line count the
// percentage is 0 and the time left is -1, which also avoids dividing by zero.
LineStatus line_status(const std::string& line, LineState state, const std::string& program = "",
                       std::int64_t at_line = 0, std::int64_t line_count = 0) {
    LineStatus s;
    s.line = line;
    s.state = state;
    s.program = program;
    s.at_line = at_line;
    s.line_count = line_count;
    s.percent = line_count > 0 ? static_cast<int>(at_line * 100 / line_count) : 0;
    s.seconds_left = line_count > 0 ? (line_count - at_line) / 4 : -1;
    // measure() relies on this stamp: the age of a change is counted from here.
    s.changed_ms = now_ms();
    return s;
}

// A transfer's journal record as the server hands it on.
std::string ended(const std::string& direction, const std::string& file,
                  const std::string& result, std::int64_t lines, std::int64_t duration_ms) {
    // The end time is fixed, as no check here looks at it; fields not set keep their defaults.
    JournalRecord record;
    record.end_time = "2027-01-05T10:22:01.250Z";
    record.direction = direction;
    record.file = file;
    record.result = result;
    record.lines = lines;
    record.duration_ms = duration_ms;
    return journal_line(record);
}

// A tile as the page shows it: {state, text, offline}, or null.
std::string tile(const std::string& key) {
    // The key is "server/line", as in "hall1/mill1", and goes into the selector unescaped, so it
    // must hold no quotes. A missing tile gives null, which toObject() turns into an empty object:
    // shows() then says no and the wait goes on.
    return "const t = document.querySelector('.tile[data-key=\"" + key + "\"]');"
           "return t ? {state: t.dataset.state, text: t.innerText,"
           " offline: t.classList.contains('offline'),"
           " bar: t.querySelector('.bar > div').style.width} : null;";
}

// Captures by value, because the predicate outlives the arguments it was made from. With empty
// `words` the state alone decides, since an empty string is found in any text.
auto shows(const std::string& state, const std::string& words = "") {
    return [state, words](const QJsonValue& v) {
        const QJsonObject o = v.toObject();
        return o["state"].toString().toStdString() == state &&
               o["text"].toString().toStdString().find(words) != std::string::npos;
    };
}

// Makes the folder on the way, so a screenshot does not depend on an earlier test; a folder that
// is already there is fine.
std::string screenshot_path(const std::string& name) {
    std::filesystem::create_directories(PERFORA_SCREENSHOT_DIR);
    return std::string(PERFORA_SCREENSHOT_DIR) + "/" + name;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and let the test run on without a browser.
#define REQUIRE_BROWSER(driver) \
    if (!(driver).ready()) GTEST_SKIP() << (driver).why()

TEST(DashboardPage, TheTilesFollowASendThatIsHeldAndReleased) {
    WebDriver browser;
    REQUIRE_BROWSER(browser);
    // Port 0 lets the system pick a free one, which port() then reports, so tests running side by
    // side do not collide.
    DashboardServer dashboard({.port = 0, .server = "hall1"}, {});
    ASSERT_TRUE(dashboard.listening());
    // Both lines are reported before the page is opened, so the page has to be given the present
    // state when it connects, not just later changes.
    dashboard.line_changed(line_status("mill1", LineState::kIdle));
    dashboard.line_changed(line_status("lathe2", LineState::kIdle));
    ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(dashboard.port()) + "/"));
    // ASSERT here, because the checks below make no sense without the tiles.
    ASSERT_TRUE(browser.wait_for("return document.querySelectorAll('.tile').length",
                                 [](const QJsonValue& v) { return v.toInt() == 2; }));
    EXPECT_TRUE(browser.wait_for("return document.getElementById('link').textContent",
                                 [](const QJsonValue& v) { return v.toString() == "live"; }));

    const std::string mill = tile("hall1/mill1");
    dashboard.line_changed(line_status("mill1", LineState::kSending, "O1234.nc", 10, 100));
    EXPECT_TRUE(browser.wait_for(mill, shows("sending", "10 of 100")));
    // Can be read at once without waiting: the tile already shows the new text. line_status()
    // makes 10 of 100 into 10 percent.
    EXPECT_EQ(browser.run(mill).toObject()["bar"].toString(), "10%");
    LineStatus held = line_status("mill1", LineState::kHeld, "O1234.nc", 40, 100);
    // 65 seconds has to appear as minutes and seconds, 1:05.
    held.held_seconds = 65;
    dashboard.line_changed(held);
    EXPECT_TRUE(browser.wait_for(mill, shows("held", "held 1:05")));
    EXPECT_TRUE(browser.run(mill).toObject()["text"].toString().contains("O1234.nc"));
    // The held time counts on in the page between messages.
    EXPECT_TRUE(browser.wait_for(mill, shows("held", "held 1:06"), std::chrono::seconds(3)));
    dashboard.line_changed(line_status("mill1", LineState::kSending, "O1234.nc", 60, 100));
    EXPECT_TRUE(browser.wait_for(mill, shows("sending", "60 of 100")));
    LineStatus lost = line_status("mill1", LineState::kError);
    // The device path is in `status` and not in `last_result`, so finding it on the tile shows
    // which of the two an error displays.
    lost.status = "Serial Port Lost: /dev/ttyUSB0";
    lost.last_result = "Serial Port Lost";
    dashboard.line_changed(lost);
    EXPECT_TRUE(browser.wait_for(mill, shows("error", "Serial Port Lost: /dev/ttyUSB0")));
    LineStatus done = line_status("mill1", LineState::kIdle);
    done.last_result = "Finished Sending";
    dashboard.line_changed(done);
    // Given with its full path and 95000 ms; the table is expected to show the bare file name
    // after "send", and 1:35 as the duration.
    dashboard.transfer_ended("mill1", ended("send", "/srv/nc/O1234.nc", "Finished Sending", 100, 95'000));
    EXPECT_TRUE(browser.wait_for(mill, shows("idle", "last: Finished Sending")));
    EXPECT_TRUE(browser.wait_for(
        "return document.querySelector('#transfers tbody').innerText",
        [](const QJsonValue& v) {
            return v.toString().contains("send O1234.nc") && v.toString().contains("1:35");
        }));
    // Markup in a name stays text.
    dashboard.line_changed(line_status("<img src=x onerror=alert(1)>", LineState::kIdle));
    // The third tile must be seen first. Counting images before it has arrived would give 0
    // whatever the page does with markup.
    EXPECT_TRUE(browser.wait_for("return document.querySelectorAll('.tile').length",
                                 [](const QJsonValue& v) { return v.toInt() == 3; }));
    EXPECT_EQ(browser.run("return document.querySelectorAll('img').length").toInt(), 0);
    // Removal goes by the same odd name, so the page must find the tile again under it.
    dashboard.line_removed("<img src=x onerror=alert(1)>");
    EXPECT_TRUE(browser.wait_for("return document.querySelectorAll('.tile').length",
                                 [](const QJsonValue& v) { return v.toInt() == 2; }));
}

// A shop's worth of lines in their states, for the screenshots.
void fill_a_hall(LineStatusListener& hall, int first) {
    // Eight lines named from `first` on, in this order of states: the held one is first + 1 and
    // the one in error first + 4, so M2 and M5 for 1, M12 and M15 for 11. The tests look for those
    // names, so a change of order here changes them too.
    const LineState states[] = {LineState::kSending, LineState::kHeld, LineState::kIdle,
                                LineState::kReceiving, LineState::kError, LineState::kWaiting,
                                LineState::kStopped, LineState::kSending};
    for (int i = 0; i < 8; ++i) {
        const LineState state = states[i];
        const bool busy = state == LineState::kSending || state == LineState::kHeld ||
                          state == LineState::kReceiving;
        LineStatus s = line_status("M" + std::to_string(first + i), state,
                                   busy || state == LineState::kWaiting ? "O" + std::to_string(4000 + 17 * i) + ".nc" : "",
                                   busy ? 150 * (i + 1) : 0, busy ? 1600 : 0);
        if (state == LineState::kHeld) s.held_seconds = 42;
        if (state == LineState::kError) s.status = "Serial Port Lost: /dev/ttyUSB" + std::to_string(i);
        // Goes round three results by i: 0, 3 and 6 finished sending, 1, 4 and 7 finished
        // receiving, 2 and 5 were cancelled.
        s.last_result = i % 3 == 0 ? "Finished Sending" : (i % 3 == 1 ? "Finished Receiving" : "Send Cancelled");
        hall.line_changed(s);
    }
}

TEST(DashboardPage, OnePageShowsTwoServersOnOneBroker) {
    WebDriver browser;
    REQUIRE_BROWSER(browser);
    MosquittoBroker broker;
    if (!broker.running()) GTEST_SKIP() << broker.why();
    // Held by pointer so that a publisher can be ended in the middle of the test, as happens to
    // hall2 below.
    auto hall1 = std::make_unique<MqttPublisher>(
        MqttSettings{.host = "127.0.0.1", .port = broker.port(), .server = "hall1"}, nullptr);
    auto hall2 = std::make_unique<MqttPublisher>(
        MqttSettings{.host = "127.0.0.1", .port = broker.port(), .server = "hall2"}, nullptr);
    // Published before the page exists, so the tiles it shows at first have to come from what the
    // broker retained.
    fill_a_hall(*hall1, 1);
    fill_a_hall(*hall2, 11);
    hall1->transfer_ended("M2", ended("send", "O4017.nc", "Finished Sending", 1600, 412'000));
    hall2->transfer_ended("M15", ended("receive", "O9001.nc", "Serial Port Lost", 77, 31'000));

    // The page comes from hall1's server and subscribes at the broker.
    DashboardServer dashboard(
        {.port = 0, .server = "hall1",
         .mqtt_websocket_url = "ws://127.0.0.1:" + std::to_string(broker.websocket_port())},
        {});
    ASSERT_TRUE(browser.set_viewport(1280, 800, false));
    ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(dashboard.port()) + "/"));
    // Eight lines from each of two servers; fewer would mean that the page shows only the server
    // it was loaded from.
    ASSERT_TRUE(browser.wait_for("return document.querySelectorAll('.tile').length",
                                 [](const QJsonValue& v) { return v.toInt() == 16; }));
    // The second line of fill_a_hall(): i = 1, held at 150 * 2 lines.
    EXPECT_TRUE(browser.wait_for(tile("hall1/M2"), shows("held", "300 of 1600")));
    EXPECT_TRUE(browser.wait_for(tile("hall2/M15"), shows("error", "Serial Port Lost: /dev/ttyUSB4")));
    // Retained state is all a late page gets; transfers come as they end, so end two more.
    hall1->transfer_ended("M1", ended("send", "O4033.nc", "Finished Sending", 1600, 412'000));
    EXPECT_TRUE(browser.wait_for("return document.querySelector('#transfers tbody').innerText",
                                 [](const QJsonValue& v) { return v.toString().contains("M1 (hall1)"); }));
    // M12 was held at 300 until now, so both the state and the count have to change on the page.
    hall2->line_changed(line_status("M12", LineState::kSending, "O5555.nc", 1200, 1600));
    EXPECT_TRUE(browser.wait_for(tile("hall2/M12"), shows("sending", "1200 of 1600")));
    EXPECT_TRUE(browser.screenshot(screenshot_path("dashboard-1280x800.png")));
    ASSERT_TRUE(browser.set_viewport(390, 844, true));
    // There is no condition to wait for after the resize, so the page gets a moment to lay itself
    // out before the picture is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(browser.screenshot(screenshot_path("dashboard-390x844.png")));
    // On the phone the tiles stand in one column, none wider than the screen.
    EXPECT_TRUE(browser.run("return [...document.querySelectorAll('.tile')].every("
                            "t => t.getBoundingClientRect().right <= window.innerWidth)")
                    .toBool());
    // Catches anything else that is too wide: the page as a whole must not scroll sideways at a
    // width of 390.
    EXPECT_LE(browser.run("return document.documentElement.scrollWidth").toInt(), 390);

    // A server that goes away leaves its tiles greyed as offline.
    hall2.reset();
    // The tile must still be there to be marked, so this also shows that a vanished server's lines
    // are not dropped.
    EXPECT_TRUE(browser.wait_for(tile("hall2/M12"), [](const QJsonValue& v) {
        return v.toObject()["offline"].toBool() && v.toObject()["text"].toString().contains("OFFLINE");
    }));
    // Being offline belongs to one server; hall1 still publishes and must not be greyed along with
    // the other.
    EXPECT_FALSE(browser.run(tile("hall1/M2")).toObject()["offline"].toBool());
}

// From a line's change to the tile that shows it, with 64 lines changing ten times a second.
struct Latency {
    // All zero when nothing was seen, which would pass any upper limit; look at `seen` before
    // trusting the times.
    double median_ms = 0;
    double p95_ms = 0;
    double max_ms = 0;
    int seen = 0;
};

// Takes the listener interface, so the same load can be put through either transport. The page
// must already be open and receiving from `server`, as this does not open it.
Latency measure(WebDriver& browser, LineStatusListener& server, const std::string& server_name) {
    constexpr int kLines = 64;
    // Creates all the tiles first: the observer below reports changed attributes, and a tile being
    // added is not one.
    for (int i = 0; i < kLines; ++i)
        server.line_changed(line_status("L" + std::to_string(i), LineState::kIdle));
    EXPECT_TRUE(browser.wait_for("return document.querySelectorAll('.tile').length",
                                 [](const QJsonValue& v) { return v.toInt() == kLines; }));
    // Runs inside the page and notes, for each changed stamp, how old it is when the observer is
    // called. That measures up to the updated document, not up to the painted screen. If one tile
    // changes twice before the call, both entries read the newer stamp.
    browser.run(
        "window.latencies = [];"
        "new MutationObserver(changes => { const now = Date.now();"
        "  for (const c of changes) if (c.attributeName === 'data-changed')"
        "    window.latencies.push(now - Number(c.target.dataset.changed)); })"
        ".observe(document.getElementById('tiles'), {attributes: true, subtree: true,"
        " attributeFilter: ['data-changed']});"
        "return true;");
    // The length of the run is taken from the steady clock, so setting the system time does not
    // shorten or stretch it.
    const auto started = std::chrono::steady_clock::now();
    int round = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        ++round;
        for (int i = 0; i < kLines; ++i) {
            // Each round moves the line number on, so no update equals the one before. Rounds 3,
            // 10, 17 and so on report every line as held, which makes the tiles change state as
            // well as numbers.
            server.line_changed(line_status("L" + std::to_string(i),
                                            round % 7 == 3 ? LineState::kHeld : LineState::kSending,
                                            "O" + std::to_string(i) + ".nc", round, 10'000));
        }
        // The pause sets the pace: at most 50 rounds fit into the five seconds, or 50 * 64 = 3200
        // changes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int sent = round * kLines;
    // Gives the last changes up to five seconds to arrive. The outcome is not checked, since
    // updates may be missed on the way; `seen` tells how many did come.
    browser.wait_for("return window.latencies.length",
                     [&](const QJsonValue& v) { return v.toInt() >= sent; }, std::chrono::seconds(5));
    std::vector<double> ms;
    for (const auto& v : browser.run("return window.latencies").toArray()) ms.push_back(v.toDouble());
    Latency out;
    out.seen = static_cast<int>(ms.size());
    // Must come before the figures below, which index into the list.
    if (ms.empty()) return out;
    std::sort(ms.begin(), ms.end());
    out.median_ms = ms[ms.size() / 2];
    // With 3200 values this is index 3040. The division rounds down, so the index stays below the
    // size even for a single value.
    out.p95_ms = ms[ms.size() * 95 / 100];
    out.max_ms = ms.back();
    std::cout << server_name << ": " << out.seen << " of " << sent
              << " changes seen; state change to page: median " << out.median_ms << " ms, 95% "
              << out.p95_ms << " ms, max " << out.max_ms << " ms\n";
    return out;
}

TEST(DashboardPage, AChangeReachesThePageWithinASecondWith64BusyLines) {
    WebDriver browser;
    REQUIRE_BROWSER(browser);
    {
        // The block ends this server before the second half starts. It also comes before the check
        // for a broker, so the first transport is measured even where none can be run.
        DashboardServer dashboard({.port = 0, .server = "events"}, {});
        ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(dashboard.port()) + "/"));
        const Latency latency = measure(browser, dashboard, "Server-Sent Events");
        // Needed beside the limits, because zero changes seen would leave all times at 0 and pass
        // them.
        EXPECT_GT(latency.seen, 0);
        EXPECT_LT(latency.p95_ms, 1000);
        // A looser bound than the one for 95 percent: a single slow update is tolerated up to two
        // seconds.
        EXPECT_LT(latency.max_ms, 2000);
    }
    MosquittoBroker broker;
    if (!broker.running()) GTEST_SKIP() << broker.why();
    MqttPublisher publisher({.host = "127.0.0.1", .port = broker.port(), .server = "busy"}, nullptr);
    // Only serves the page; no line is reported to it. The changes go to `publisher` and reach the
    // browser through the broker.
    DashboardServer page(
        {.port = 0, .server = "busy",
         .mqtt_websocket_url = "ws://127.0.0.1:" + std::to_string(broker.websocket_port())},
        {});
    ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(page.port()) + "/"));
    // Waits for the page's link first, so that the time to connect is not counted as latency.
    ASSERT_TRUE(browser.wait_for("return document.getElementById('link').textContent",
                                 [](const QJsonValue& v) { return v.toString() == "live"; }));
    const Latency latency = measure(browser, publisher, "MQTT over WebSockets");
    EXPECT_GT(latency.seen, 0);
    EXPECT_LT(latency.p95_ms, 1000);
    EXPECT_LT(latency.max_ms, 2000);
}

}  // namespace
}  // namespace perfora
