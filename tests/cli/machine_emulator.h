#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <string>

namespace perfora::testing {

// The built perfora-machine on a pseudo-terminal at `link`, for the whole stack's tests.
class Emulator {
  public:
    Emulator(const std::string& link, QStringList arguments) {
        arguments.prepend(QString::fromStdString(link));
        arguments.prepend("--link");
        process_.start(PERFORA_MACHINE_PATH, arguments);
        process_.waitForStarted(5000);
        QElapsedTimer clock;
        clock.start();
        while (!ready_ && clock.elapsed() < 5000) {
            process_.waitForReadyRead(100);
            ready_ = process_.readAllStandardOutput().contains("ready");
        }
    }
    ~Emulator() { stop(); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    bool ready() const { return ready_; }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("quit\n");
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // True once the emulator ended by itself within `ms`.
    bool wait_for_exit(int ms) {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
    }

  private:
    QProcess process_;
    bool ready_ = false;
};

// A JSON number by name, from the emulator's flat report; -1 when it is not there.
inline double report_number(const std::string& report, const std::string& name) {
    const std::size_t at = report.find("\"" + name + "\"");
    if (at == std::string::npos) return -1;
    return std::stod(report.substr(report.find(':', at) + 1));
}

}  // namespace perfora::testing
