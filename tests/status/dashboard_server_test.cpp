/*
 * Drives a DashboardServer over real HTTP on the loopback and checks its page, its settings, its
 * event stream and its report of a port already taken. Port 0 lets the system choose a free port,
 * and port() tells the client which one it was. Changes go in through direct calls such as
 * line_changed() and come out as text on /events, which a second thread gathers under a mutex
 * while the test searches it.
 */
#include "server/dashboard_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "serial/transfer_journal.h"

namespace perfora {
namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(DashboardServer, ServesThePageAndItsSettingsAndNothingElse) {
    DashboardServer dashboard({.port = 0, .server = "hall1"}, {});
    ASSERT_TRUE(dashboard.listening());
    httplib::Client client("127.0.0.1", dashboard.port());

    const auto page = client.Get("/");
    // The result is empty when no HTTP answer came at all, so it is checked before anything is
    // read through it.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(has(page->body, "<title>Machine lines</title>"));
    EXPECT_TRUE(has(page->get_header_value("Content-Security-Policy"), "default-src 'self'"));
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    for (const char* file : {"/index.html", "/dashboard.css", "/dashboard.js", "/mqtt_socket.js"}) {
        const auto answer = client.Get(file);
        ASSERT_TRUE(answer) << file;
        EXPECT_EQ(answer->status, 200) << file;
        // The size tells a real file from an empty or token answer that also carries status 200.
        EXPECT_GT(answer->body.size(), 500u) << file;
    }
    const auto config = client.Get("/config.json");
    ASSERT_TRUE(config);
    // Compares the whole body, so a new key or another order of keys fails here. Only the port and
    // the server name were set above; the other values are the defaults.
    EXPECT_EQ(config->body, R"({"mqtt":null,"prefix":"perfora","server":"hall1","transfers":12})");

    // Nothing of the disk, however the path is put.
    for (const char* path : {"/etc/passwd", "/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                             "/dashboard/index.html", "/index.html/", "/favicon.ico",
                             "//etc/passwd", "/events/x"}) {
        // %2e is an encoded dot, so the third path is the second kind in disguise. The body is
        // searched as well as the status checked, because "root:" is how a passwd file usually
        // begins.
        const auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
        EXPECT_FALSE(has(answer->body, "root:")) << path;
    }
    // Read only.
    EXPECT_EQ(client.Post("/", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Put("/events", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Delete("/config.json")->status, 405);
}

TEST(DashboardServer, AnEventStreamStartsWithASnapshotAndCarriesEveryChange) {
    // The short keepalive shows up within the test's patience and also gives the reader regular
    // data on which to notice the stop flag.
    DashboardServer dashboard({.port = 0, .server = "hall1", .keepalive_ms = 200}, {});
    ASSERT_TRUE(dashboard.listening());
    LineStatus mill;
    mill.line = "mill1";
    mill.state = LineState::kSending;
    mill.program = "O1.nc";
    // Reported before any client is connected, so it can reach the stream only through the
    // snapshot.
    dashboard.line_changed(mill);

    std::mutex mutex;
    std::string stream;
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", dashboard.port());
        client.Get("/events", [&](const char* data, std::size_t length) {
            std::lock_guard lock(mutex);
            stream.append(data, length);
            // Returning false ends the Get. This runs only when data arrives, so after stop is set
            // the next keepalive or event ends the thread.
            return !stop.load();
        });
    });
    const auto wait_for = [&](const std::string& part) {
        // 500 rounds of 10 ms, about five seconds. Each round searches the stream from its start,
        // so a part that came earlier counts too.
        for (int i = 0; i < 500; ++i) {
            {
                // The lock ends with this block, before the sleep; held any longer it would keep
                // the reader from appending.
                std::lock_guard lock(mutex);
                if (has(stream, part)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(wait_for("event: snapshot\ndata: {\"lines\":[{"));
    EXPECT_TRUE(wait_for("\"program\":\"O1.nc\""));
    mill.state = LineState::kHeld;
    dashboard.line_changed(mill);
    EXPECT_TRUE(wait_for("event: line\ndata: {"));
    EXPECT_TRUE(wait_for("\"state\":\"held\""));
    JournalRecord record;
    record.result = "Finished Sending";
    dashboard.transfer_ended("mill1", journal_line(record));
    dashboard.transfer_ended("mill1", "not a record");  // dropped, never sent on
    dashboard.line_removed("mill1");
    EXPECT_TRUE(wait_for("event: transfer\ndata: {\"line\":\"mill1\",\"record\":{"));
    EXPECT_TRUE(wait_for("event: removed\ndata: {\"line\":\"mill1\"}\n\n"));
    // A line that begins with a colon is a comment in an event stream, which browsers pass over.
    EXPECT_TRUE(wait_for(": keepalive\n\n"));
    stop = true;
    reader.join();
    // No lock is needed once the reader is joined. The removal was handed over after the bad
    // record and has arrived, so the record isn't merely late.
    EXPECT_FALSE(has(stream, "not a record"));
}

TEST(DashboardServer, AnAddressInUseIsReported) {
    DashboardServer first({.port = 0}, {});
    ASSERT_TRUE(first.listening());
    std::string report;
    // The first server is still alive and holds the port, so the second one's attempt has to fail.
    DashboardServer second({.port = first.port()}, [&](const std::string& text) { report = text; });
    EXPECT_FALSE(second.listening());
    EXPECT_TRUE(has(report, "Dashboard: cannot listen on 127.0.0.1:")) << report;
}

}  // namespace
}  // namespace perfora
