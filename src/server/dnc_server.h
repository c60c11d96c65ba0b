#pragma once

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/line_status.h"
#include "server/server_config.h"
#include "server/server_line.h"

namespace perfora {

// Every machine line of the configuration at once, each on its own thread (ServerLine). The
// server's own thread reads the configuration, starts, changes and stops lines, answers the
// control socket and hands every change of a line's state to the listeners.
class DncServer : public QObject {
    Q_OBJECT
  public:
    struct Folders {
        std::filesystem::path config;  // perfora-dnc.ini and dnc.ini
        std::filesystem::path state;   // lines/NAME (each line's data), library/NAME
    };
    explicit DncServer(Folders folders, QObject* parent = nullptr);
    ~DncServer() override;

    // What a reload did.
    struct Reload {
        std::vector<std::string> added, changed, removed, kept;
        std::vector<std::string> errors;  // of lines left out, and of the server's own keys
    };
    // Reads the configuration again: a line that is new starts, one whose settings changed
    // is stopped (as Reset would) and started afresh, one that is gone is stopped; the others
    // are not touched, whatever they are doing.
    Reload reload();
    // Stops every line as Reset would, keeping stop lines, partial receives and records.
    void stop_all();

    const std::string& name() const { return config_.name; }
    std::vector<LineStatus> statuses() const;
    // nullptr when there is no line of that name.
    ServerLine* line(const std::string& name) const;

    // Not owned; told on this thread.
    void add_listener(LineStatusListener* listener);
    void remove_listener(LineStatusListener* listener);

    // How often the lines' states are looked at and handed on.
    static constexpr int kLookMs = 50;

  private:
    void look_at_lines();

    Folders folders_;
    ServerConfig config_;
    std::map<std::string, std::unique_ptr<ServerLine>> lines_;
    std::map<std::string, std::uint64_t> versions_seen_;
    std::vector<LineStatusListener*> listeners_;
    QTimer look_timer_;
};

}  // namespace perfora
