#include "ui/demo_machine.h"

#include <sys/prctl.h>

#include <csignal>

namespace perfora {
namespace {

// It makes its pseudo-terminal and says so within milliseconds; a second is plenty on a
// loaded tablet.
constexpr int kReadyWithinMs = 5000;

}  // namespace

DemoMachine::DemoMachine(QObject* parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A window that dies without its destructors (killed, crashed, a session's SIGTERM) takes
    // its emulator with it: the kernel sends the child SIGTERM, on which it removes its line.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    give_up_.setSingleShot(true);
    connect(&give_up_, &QTimer::timeout, this,
            [this] { finish(false, "The machine emulator did not start within 5 s."); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
        said_ += process_.readAllStandardOutput();
        if (ready_ && said_.contains("perfora-machine: ready")) finish(true, {});
        // What it says afterwards (its report at the end) is nobody's: kept short.
        if (said_.size() > 65536) said_ = said_.right(4096);
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) {
        finish(false, "The machine emulator could not be started: " + process_.errorString());
    });
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        finish(false, QString("The machine emulator ended (exit %1): %2")
                          .arg(code)
                          .arg(QString::fromLocal8Bit(said_).trimmed().right(300)));
    });
}

DemoMachine::~DemoMachine() {
    ready_ = nullptr;
    stop();
}

void DemoMachine::start(const QString& program, const QStringList& arguments, Ready ready) {
    stop();
    said_.clear();
    ready_ = std::move(ready);
    if (program.isEmpty()) {
        finish(false, "The machine emulator perfora-machine is not installed beside the program.");
        return;
    }
    give_up_.start(kReadyWithinMs);
    process_.start(program, arguments);
}

bool DemoMachine::running() const {
    return process_.state() != QProcess::NotRunning;
}

void DemoMachine::stop() {
    give_up_.stop();
    if (process_.state() == QProcess::NotRunning) return;
    // SIGTERM: the emulator removes its end of the line before it goes.
    process_.terminate();
    if (!process_.waitForFinished(2000)) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void DemoMachine::finish(bool ready, const QString& problem) {
    give_up_.stop();
    if (!ready_) return;
    Ready done = std::move(ready_);
    ready_ = nullptr;
    done(ready, problem);
}

}  // namespace perfora
