/*
 * Serves a read-only web page and a live event stream from the HTTP library's threads, fed by
 * calls from the server's thread. The constructor loads files and settings, registers the routes
 * and binds before the listening thread starts, so handlers read that data without a lock. A
 * listener call updates the current state and queues a numbered event under mutex_, then wakes the
 * streams. Each stream holds a cursor, the number of the last event it has taken, and next_events
 * answers it with a snapshot, the missed events or a keepalive.
 */
#include "server/dashboard_server.h"

#include <httplib.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace perfora {
namespace {

// The page's files, served under these names and nothing else.
struct PageFile {
    const char* path;
    const char* resource;
    const char* type;
};
constexpr PageFile kPageFiles[] = {
    {"/", ":/dashboard/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/dashboard/index.html", "text/html; charset=utf-8"},
    {"/dashboard.css", ":/dashboard/dashboard.css", "text/css; charset=utf-8"},
    {"/dashboard.js", ":/dashboard/dashboard.js", "text/javascript; charset=utf-8"},
    {"/mqtt_socket.js", ":/dashboard/mqtt_socket.js", "text/javascript; charset=utf-8"},
};

std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string sse(const char* event, const std::string& data) {
    return std::string("event: ") + event + "\ndata: " + data + "\n\n";
}

// A journal record as the page takes it: the record parsed, so a line that is not an object
// is dropped here rather than in every browser.
std::string transfer_json(const std::string& line, const std::string& record) {
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(record));
    if (!parsed.isObject()) return {};
    QJsonObject o;
    o["line"] = QString::fromStdString(line);
    o["record"] = parsed.object();
    return compact(o);
}

}  // namespace

DashboardServer::DashboardServer(DashboardSettings settings,
                                 std::function<void(const std::string&)> report)
    : settings_(std::move(settings)), report_(std::move(report)),
      http_(std::make_unique<httplib::Server>()) {
    for (const auto& file : kPageFiles) {
        QFile resource(QString::fromLatin1(file.resource));
        if (resource.open(QIODevice::ReadOnly)) files_[file.path] = resource.readAll().toStdString();
    }
    QJsonObject config;
    config["server"] = QString::fromStdString(settings_.server);
    config["mqtt"] = settings_.mqtt_websocket_url.empty()
                         ? QJsonValue()
                         : QJsonValue(QString::fromStdString(settings_.mqtt_websocket_url));
    config["prefix"] = QString::fromStdString(settings_.mqtt_prefix);
    config["transfers"] = settings_.transfers_shown;
    config_json_ = compact(config);

    auto& http = *http_;
    // One thread per open event stream, and some to spare for the files.
    http.new_task_queue = [] { return new httplib::ThreadPool(kMaxStreams + 8); };
    // Not the library's SO_REUSEPORT: a second program must not be able to share the port
    // and take half the office's requests.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    http.set_payload_max_length(4096);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
         "frame-ancestors 'none'"},
    });
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("read only\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    for (const auto& file : kPageFiles) {
        const auto found = files_.find(file.path);
        if (found == files_.end()) continue;
        std::string pattern;
        // Routes are regular expressions, where a plain dot matches any character, so
        // "/dashboard.css" becomes "/dashboard\.css".
        for (const char* c = file.path; *c; ++c) {
            if (*c == '.') pattern += '\\';
            pattern += *c;
        }
        // The pointer stays good: files_ is not changed after the constructor, and it outlives the
        // HTTP thread, which the destructor joins.
        const std::string* content = &found->second;
        const std::string type = file.type;
        http.Get(pattern, [content, type](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-cache");
            res.set_content(*content, type.c_str());
        });
    }
    http.Get("/config\\.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(config_json_, "application/json");
    });
    http.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            // The place is counted under the same lock as the check, so two clients cannot both
            // take the last one. The release callback given below hands it back.
            if (streams_ >= kMaxStreams || stopping_) {
                res.status = 503;
                res.set_content("too many event streams\n", "text/plain");
                return;
            }
            ++streams_;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Accel-Buffering", "no");
        // Shared because the library keeps the provider as a copyable function and calls it again
        // and again; the cursor has to last across those calls and belong to this stream alone.
        auto cursor = std::make_shared<std::uint64_t>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, cursor](std::size_t, httplib::DataSink& sink) {
                const std::string out = next_events(*cursor);
                // An empty result ends the stream, which is why an idle one gets a keepalive
                // comment from next_events and not an empty string.
                if (out.empty()) {
                    sink.done();
                    return true;
                }
                return sink.write(out.data(), out.size());
            },
            [this](bool) {
                std::lock_guard lock(mutex_);
                --streams_;
            });
    });

    // Binding before the thread starts lets the caller read listening() and port() as soon as the
    // constructor returns. With port 0 the library gives back the port the system chose, or a
    // value that is not positive on failure, which is reset to 0 below.
    const bool bound = settings_.port == 0
                           ? (port_ = http.bind_to_any_port(settings_.address)) > 0
                           : http.bind_to_port(settings_.address, settings_.port);
    if (!bound) {
        port_ = 0;
        if (report_) {
            report_("Dashboard: cannot listen on " + settings_.address + ":" +
                    std::to_string(settings_.port) + "; the page is not served.");
        }
        return;
    }
    if (settings_.port != 0) port_ = settings_.port;
    thread_ = std::thread([this] {
        http_->listen_after_bind();
        listen_ended_ = true;
    });
}

DashboardServer::~DashboardServer() {
    {
        // stopping_ is set first so that streams waiting in next_events return at once; a waiting
        // one could otherwise hold up the end of the listening thread for a whole keepalive.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // A stop that comes before the listening thread has begun is not seen by it.
        while (!listen_ended_) {
            http_->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }
}

// Call with mutex_ held. last_event_ counts on while old events are dropped, so the kept ones are
// numbered from last_event_ - events_.size() + 1 to last_event_.
void DashboardServer::push_event_locked(std::string event) {
    events_.push_back(std::move(event));
    ++last_event_;
    while (events_.size() > kEventsKept) events_.pop_front();
}

std::string DashboardServer::snapshot_locked() const {
    std::string lines = "[";
    for (const auto& [name, json] : lines_) {
        if (lines.size() > 1) lines += ',';
        lines += json;
    }
    std::string transfers = "[";
    for (const auto& json : transfers_) {
        if (transfers.size() > 1) transfers += ',';
        transfers += json;
    }
    return sse("snapshot", "{\"lines\":" + lines + "],\"transfers\":" + transfers + "]}");
}

std::string DashboardServer::next_events(std::uint64_t& cursor) {
    std::unique_lock lock(mutex_);
    const std::uint64_t first_kept = last_event_ - events_.size() + 1;
    if (stopping_) return {};
    // With 8192 events kept and the newest 10000, the oldest is 1809: a cursor of 1808 can still
    // go on, while 1807 has lost an event and gets a snapshot. The snapshot and the new cursor are
    // taken under one lock, so no event falls between them.
    if (cursor == 0 || cursor + 1 < first_kept) {
        cursor = last_event_;
        return snapshot_locked();
    }
    if (cursor == last_event_) {
        wake_.wait_for(lock, std::chrono::milliseconds(settings_.keepalive_ms),
                       [&] { return stopping_ || cursor != last_event_; });
        if (stopping_) return {};
        if (cursor == last_event_) return ": keepalive\n\n";
        // The wait gives up the lock, so enough events may have come meanwhile to push out the
        // next one this client needs; the test is made afresh.
        if (cursor + 1 < last_event_ - events_.size() + 1) {
            cursor = last_event_;
            return snapshot_locked();
        }
    }
    std::string out;
    const std::uint64_t base = last_event_ - events_.size() + 1;
    // With the newest 10 and four kept, base is 7; a cursor of 8 then sends events_[2] and
    // events_[3], numbers 9 and 10.
    for (std::uint64_t n = cursor + 1; n <= last_event_; ++n) out += events_[n - base];
    cursor = last_event_;
    return out;
}

void DashboardServer::line_changed(const LineStatus& status) {
    std::string json = compact(to_json(status));
    {
        // Event and state change under one lock, so a snapshot agrees with the cursor it is given.
        // sse has copied json before it is moved into the map.
        std::lock_guard lock(mutex_);
        push_event_locked(sse("line", json));
        lines_[status.line] = std::move(json);
    }
    wake_.notify_all();
}

void DashboardServer::line_removed(const std::string& line) {
    QJsonObject o;
    o["line"] = QString::fromStdString(line);
    {
        std::lock_guard lock(mutex_);
        lines_.erase(line);
        push_event_locked(sse("removed", compact(o)));
    }
    wake_.notify_all();
}

void DashboardServer::transfer_ended(const std::string& line, const std::string& journal_record) {
    std::string json = transfer_json(line, journal_record);
    if (json.empty()) return;
    {
        std::lock_guard lock(mutex_);
        push_event_locked(sse("transfer", json));
        transfers_.push_back(std::move(json));
        // At least one transfer is kept, even with a setting of 0 or below; without the floor, the
        // cast would turn a negative setting into a huge limit.
        while (transfers_.size() > static_cast<std::size_t>(std::max(settings_.transfers_shown, 1)))
            transfers_.pop_front();
    }
    wake_.notify_all();
}

}  // namespace perfora
