#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace perfora {

// Keeps a quiet connection proven. A server switched off or a pulled cable sends nothing, not
// even an end; the kernel only notices when something of ours goes unacknowledged, and its
// keepalive counts in whole seconds, which makes an idle line or a receive take about two.
// Where the protocol has a message the far end ignores (telnet's NOP), one goes out whenever
// nothing else has for a short while, so the socket's limit for unacknowledged data (about a
// second) ends a dead connection while receiving or waiting as it does during a send.
class LivenessProbe : public QObject {
    Q_OBJECT
  public:
    static constexpr int kQuietMs = 250;

    // `send_probe` sends one probe; false once there is no connection to prove, which stops
    // the probing until the next start.
    explicit LivenessProbe(std::function<bool()> send_probe, QObject* parent = nullptr);

    void start();
    void stop();
    // Something else went out: it proves the connection as well as a probe would.
    void output_sent() { since_output_.restart(); }
    bool active() const { return timer_.isActive(); }

  private:
    void tick();

    std::function<bool()> send_probe_;
    QTimer timer_;
    QElapsedTimer since_output_;
};

}  // namespace perfora
