/*
 * Keeps a ServerLine for each machine line that could be started and reports their changes by
 * polling. A timer calls look_at_lines every 50 ms; where a line's version differs from the last
 * one seen, it passes the ended transfers and then the status to the listeners. reload compares
 * the configuration on disk with the running lines, drops those gone or changed, then starts what
 * is not running. All of it belongs on one thread, as lines_ and listeners_ have no lock.
 */
#include "server/dnc_server.h"

#include <algorithm>

#include "text/log.h"

namespace perfora {

DncServer::DncServer(Folders folders, QObject* parent)
    : QObject(parent), folders_(std::move(folders)) {
    look_timer_.setInterval(kLookMs);
    connect(&look_timer_, &QTimer::timeout, this, [this] { look_at_lines(); });
    look_timer_.start();
}

DncServer::~DncServer() {
    stop_all();
}

DncServer::Reload DncServer::reload() {
    Reload done;
    ServerConfig next = read_server_config(folders_.config, folders_.state);
    done.errors = next.errors;
    for (const std::string& error : next.errors)
        log(kServerLog, LogLevel::warning, error);
    // Gone or changed: stopped first, so a changed line's port is free for its new self.
    for (auto it = lines_.begin(); it != lines_.end();) {
        const auto same = std::find_if(next.lines.begin(), next.lines.end(),
                                       [&](const LineConfig& l) { return l.name == it->first; });
        if (same == next.lines.end() || !(*same == it->second->config())) {
            it->second->stop();
            if (same == next.lines.end()) {
                done.removed.push_back(it->first);
                for (auto* listener : listeners_)
                    listener->line_removed(it->first);
            }
            // The old number says nothing about a new ServerLine of this name; left here, it could
            // equal the new one's and hide its state.
            versions_seen_.erase(it->first);
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    for (const LineConfig& line : next.lines) {
        if (lines_.count(line.name)) {
            done.kept.push_back(line.name);
            continue;
        }
        // config_ is still the old configuration here, so a name found in it was changed, not
        // added. A line that failed to start last time is in config_ but not in lines_: it is
        // tried again and counts as changed.
        const bool was_there = std::any_of(config_.lines.begin(), config_.lines.end(),
                                           [&](const LineConfig& l) { return l.name == line.name; });
        auto server_line = std::make_unique<ServerLine>(line, folders_.config,
                                                        folders_.state / "lines" / line.name);
        try {
            server_line->start();
        } catch (const std::exception& e) {
            done.errors.push_back("[Line " + line.name + "]: " + e.what());
            log(kServerLog, LogLevel::warning, "[Line " + line.name + "]: " + e.what());
            continue;
        }
        (was_there ? done.changed : done.added).push_back(line.name);
        lines_[line.name] = std::move(server_line);
    }
    config_ = std::move(next);
    look_at_lines();
    return done;
}

void DncServer::stop_all() {
    // Each line ends its own transfer on its own thread: all at once, then wait for each.
    for (auto& [name, line] : lines_)
        line->request_stop();
    for (auto& [name, line] : lines_)
        line->stop();
    // A last look without waiting for the timer, so what the lines changed while stopping still
    // reaches the listeners. They must be alive, or removed, when the destructor gets here.
    look_at_lines();
}

std::vector<LineStatus> DncServer::statuses() const {
    std::vector<LineStatus> all;
    all.reserve(lines_.size());
    for (const auto& [name, line] : lines_)
        all.push_back(line->status());
    return all;
}

ServerLine* DncServer::line(const std::string& name) const {
    const auto it = lines_.find(name);
    return it == lines_.end() ? nullptr : it->second.get();
}

void DncServer::add_listener(LineStatusListener* listener) {
    listeners_.push_back(listener);
    for (const auto& [name, line] : lines_)
        listener->line_changed(line->status());
}

void DncServer::remove_listener(LineStatusListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void DncServer::look_at_lines() {
    for (const auto& [name, line] : lines_) {
        // The version is read before the status, so a change between the two is at worst reported
        // again at the next look; the other way round it could be missed.
        const std::uint64_t version = line->version();
        auto& seen = versions_seen_[name];
        if (version == seen) continue;
        seen = version;
        const LineStatus status = line->status();
        const std::vector<std::string> records = line->take_records();
        for (auto* listener : listeners_) {
            for (const auto& record : records)
                listener->transfer_ended(name, record);
            listener->line_changed(status);
        }
    }
}

}  // namespace perfora
