#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace perfora {

// One copy of the program per user session. The first copy holds an exclusive lock on
// "TapehouseMutex.lock" and listens on a local socket named "TapehouseMutex", both in the
// user's runtime folder; a later copy connects, asks the first to bring its window forward, and
// ends without creating a window.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kDefaultName = "TapehouseMutex";

    enum class Outcome {
        first_copy,   // this copy runs: it holds the lock and listens
        handed_over,  // another copy runs and was asked to come forward
        unanswered,   // another copy runs but took no request within the wait
    };

    explicit SingleInstance(QString name = kDefaultName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Call once. Whatever the outcome, the decision is made under the lock, so two copies
    // started at the same moment never both see first_copy.
    Outcome acquire();

  signals:
    // A later copy started: restore and raise the main window.
    void activation_requested();

  private:
    void serve(class QLocalSocket* socket);
    Outcome hand_over(int wait_ms);

    QString name_;
    int lock_fd_ = -1;
    QLocalServer server_;
};

}  // namespace perfora
