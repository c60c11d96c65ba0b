#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QThread>

#include "server/line_status.h"
#include "server/server_config.h"

namespace perfora {

class LineWorker;

// One machine line of the DNC server, on a thread of its own: its own event loop, port,
// engine, scripts and journal (a whole terminal with nobody in front of it), in a folder of
// its own under the server's state folder, so nothing of one line is shared with another and
// a line that hangs in a runaway filter or a hostile peer holds up only itself.
//
// A line idles listening: what the control punches is taken in; a request by the format's
// rules is answered with the program it names from the line's folders; any other program
// goes into the line's incoming folder (a new revision beside a program of the same name).
// Queued programs go at once or when the machine asks, as the line is configured.
//
// Every public method may be called from any thread; the work happens on the line's own.
class ServerLine {
  public:
    // `line_folder` is the line's own data folder (made when missing); the format is copied
    // into its dnc.ini from `config_folder`'s.
    ServerLine(LineConfig config, std::filesystem::path config_folder,
               std::filesystem::path line_folder);
    // Stops the line as stop() does.
    ~ServerLine();
    ServerLine(const ServerLine&) = delete;
    ServerLine& operator=(const ServerLine&) = delete;

    void start();
    // Ends whatever runs as Reset would (the stop line of a send kept, a receive's text kept
    // as its copy), writes the journal records and joins the thread.
    void stop();
    // Asks the line to stop without waiting: stop() then waits; many lines end at once.
    void request_stop() { stop_requested_ = true; }

    const LineConfig& config() const { return config_; }
    const std::filesystem::path& folder() const { return line_folder_; }

    LineStatus status() const;
    // Grows with every change of the status.
    std::uint64_t version() const { return version_.load(); }
    // The journal records the line wrote since the last call, oldest first.
    std::vector<std::string> take_records();

    // A program for the line's queue: an empty answer when queued, else why not (a file
    // outside the line's folders, one that is not there).
    std::string queue(const std::string& file);
    // Ends the transfer under way as Reset does; the queue stays.
    void cancel();
    // Holds a send under way where it stands and starts nothing new from the queue or a
    // request's answer until resume(); programs the control punches are still taken in.
    void pause();
    void resume();

  private:
    friend class LineWorker;
    void run();
    void post(std::function<void(LineWorker&)> command);
    // From the line's thread.
    void publish(const LineStatus& status);
    void add_record(const std::string& record);

    const LineConfig config_;
    const std::filesystem::path config_folder_;
    const std::filesystem::path line_folder_;
    mutable std::mutex mutex_;
    LineStatus status_;
    std::vector<std::string> records_;
    std::deque<std::function<void(LineWorker&)>> commands_;
    std::atomic<std::uint64_t> version_{0};
    std::atomic<bool> stop_requested_{false};
    // A QThread, not a std::thread: Qt gives timers and port notifiers only to its own.
    std::unique_ptr<QThread> thread_;
};

}  // namespace perfora
