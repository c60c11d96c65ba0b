// perfora-dnc: the DNC server. Serves every machine line of its configuration at once until
// SIGTERM; SIGHUP reads the configuration again.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "product_version.h"
#include "qt/qt_log.h"
#include "server/control_socket.h"
#include "config/ini_file.h"
#include "server/dnc_server.h"
#include "server/status_outputs.h"
#include "text/log.h"

namespace {

// A connected pair: the signal handler writes to [1], the event loop reads from [0]. Both are -1
// until main makes the pair.
int signal_pipe[2] = {-1, -1};

// Does nothing but write(), which is allowed in a signal handler; the real work waits for the
// event loop. The signal's number fits the one byte, as SIGHUP is 1 and SIGTERM is 15.
void on_signal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
}

// An unset and an empty variable both give `otherwise`. Without a ':' find returns npos and substr
// keeps the whole value.
std::string from_environment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    if (!value || !*value) return otherwise;
    // systemd may name several folders, ':' between: the first is ours.
    std::string text = value;
    return text.substr(0, text.find(':'));
}

void usage(std::ostream& out) {
    out << "Usage: perfora-dnc [--config DIR] [--state DIR] [--socket PATH]\n"
           "Serves every machine line of DIR/perfora-dnc.ini at once.\n\n"
           "  --config DIR   perfora-dnc.ini and the machine formats' dnc.ini\n"
           "                 ($PERFORA_DNC_CONFIG, else $CONFIGURATION_DIRECTORY, else /etc/perfora)\n"
           "  --state DIR    each line's data, journal and library\n"
           "                 ($STATE_DIRECTORY, else /var/lib/perfora)\n"
           "  --socket PATH  the control socket\n"
           "                 ($PERFORA_DNC_SOCKET, else $RUNTIME_DIRECTORY/control.sock,\n"
           "                 else /run/perfora/control.sock)\n"
           "SIGHUP reads the configuration again; SIGTERM ends every transfer as Reset would\n"
           "and stops.\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    perfora::set_log_sink(&perfora::log_through_qt);
    // The inner call is the outer one's fallback, which gives the order usage() states. The
    // command line is read afterwards and so overrides the environment.
    std::string config = from_environment(
        "PERFORA_DNC_CONFIG", from_environment("CONFIGURATION_DIRECTORY", "/etc/perfora"));
    std::string state = from_environment("STATE_DIRECTORY", "/var/lib/perfora");
    std::string runtime = from_environment("RUNTIME_DIRECTORY", "/run/perfora");
    std::string socket = from_environment("PERFORA_DNC_SOCKET", runtime + "/control.sock");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString arg = args[i];
        // An option that is last on the line has no value, so it falls through to the unknown
        // argument branch and ends with 2. Where there is a value, ++i steps over it.
        const bool has_value = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "perfora-dnc " << perfora::build::kFileVersion << "\n";
            return 0;
        } else if (arg == "--config" && has_value) {
            config = args[++i].toStdString();
        } else if (arg == "--state" && has_value) {
            state = args[++i].toStdString();
        } else if (arg == "--socket" && has_value) {
            socket = args[++i].toStdString();
        } else {
            std::cerr << "perfora-dnc: unknown argument " << arg.toStdString() << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // A line's terminal runs in its own folder: relative names would change their meaning.
    config = std::filesystem::absolute(config).lexically_normal().string();
    state = std::filesystem::absolute(state).lexically_normal().string();
    socket = std::filesystem::absolute(socket).lexically_normal().string();
    // Every line's files are the server's own: nobody else in the group writes them.
    ::umask(027);
    // Filled by both calls but not looked at: it keeps create_directories from throwing. With the
    // umask above, new folders get at most mode 0750.
    std::error_code error;
    std::filesystem::create_directories(state, error);
    std::filesystem::create_directories(std::filesystem::path(socket).parent_path(), error);

    // Must come before the handlers are installed, because on_signal writes to signal_pipe[1].
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) {
        std::cerr << "perfora-dnc: no signal pipe\n";
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    // System calls that can be restarted go on after a signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    perfora::DncServer server({config, state});
    // Declared after the server it refers to, so it is destroyed first.
    perfora::ControlSocket control(server);
    std::string why;
    // Comes before the first reload: without a control socket the process ends with 1 and no line
    // has been taken from the configuration.
    if (!control.listen(socket, why)) {
        std::cerr << "perfora-dnc: " << why << "\n";
        return 1;
    }
    // Used for the start and for each SIGHUP, so both report the lines in the same way.
    const auto reload = [&server] {
        const auto done = server.reload();
        std::cerr << "perfora-dnc: serving " << server.statuses().size() << " lines ("
                  << done.added.size() << " added, " << done.changed.size() << " changed, "
                  << done.removed.size() << " removed)\n";
        // The 0 leaves $NOTIFY_SOCKET in the environment, which the later notifications need.
        // Without that variable the call does nothing.
        sd_notifyf(0, "STATUS=serving %zu lines", server.statuses().size());
    };
    reload();

    // The lines' state for the office: the broker, the dashboard, MTConnect, as perfora-dnc.ini
    // says. Read once: a change to them takes a restart.
    std::string problems;
    const auto outputs_settings = perfora::read_status_output_settings(
        perfora::IniFile(std::filesystem::path(config) / "perfora-dnc.ini"), server.name(),
        problems);
    if (!problems.empty()) std::cerr << problems;
    perfora::StatusOutputs outputs(outputs_settings, [](const std::string& text) {
        std::cerr << ("perfora-dnc: " + text + "\n");
    });
    if (outputs.dashboard() && outputs.dashboard()->listening()) {
        std::cerr << "perfora-dnc: dashboard at http://" << outputs_settings.dashboard->address
                  << ":" << outputs.dashboard()->port() << "/\n";
    }
    server.add_listener(&outputs);
    // Declared after `outputs`, so its destructor runs first and the server lets go of the
    // listener while it still exists.
    struct Unlisten {
        perfora::DncServer& server;
        perfora::StatusOutputs& outputs;
        ~Unlisten() { server.remove_listener(&outputs); }
    } unlisten{server, outputs};

    // The work is done here in the event loop, where reloading and stopping may allocate and lock,
    // which a signal handler must not do.
    QSocketNotifier signal_notifier(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&signal_notifier, &QSocketNotifier::activated, [&] {
        char number = 0;
        // Takes one signal at a time. Bytes still waiting keep the socket readable, so the
        // notifier fires again for them.
        if (::read(signal_pipe[0], &number, 1) != 1) return;
        if (number == SIGHUP) {
            // systemd counts the service as reloading until the READY=1 below, so the two must
            // stay paired around reload().
            sd_notify(0, "RELOADING=1");
            reload();
            sd_notify(0, "READY=1");
            return;
        }
        // SIGTERM and SIGINT both end up here. The lines are stopped before quit() lets exec()
        // return and the objects above are destroyed.
        sd_notify(0, "STOPPING=1");
        std::cerr << "perfora-dnc: stopping every line\n";
        server.stop_all();
        app.quit();
    });

    std::uint64_t watchdog_us = 0;
    QTimer watchdog;
    // The interval comes in microseconds; dividing by 2000 gives half of it in milliseconds, so
    // 30,000,000 (30 s) pings every 15,000 ms. The timer needs the event loop, so a loop that
    // hangs stops the pings and systemd notices.
    if (sd_watchdog_enabled(0, &watchdog_us) > 0 && watchdog_us > 0) {
        QObject::connect(&watchdog, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
        watchdog.start(static_cast<int>(watchdog_us / 2000));
    }
    // Sent once the socket, the lines, the outputs and the signal notifier are set up, so units
    // ordered after this one find them in place.
    sd_notify(0, "READY=1");
    std::cerr << "perfora-dnc: control socket " << socket << "\n";
    return app.exec();
}
