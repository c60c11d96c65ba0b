#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace perfora {

// One copy of the program per user session. The first copy listens on a local socket named
// "TapehouseMutex"; a later copy connects, asks the first to bring its window forward, and
// ends without creating a window.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kDefaultName = "TapehouseMutex";

    explicit SingleInstance(QString name = kDefaultName, QObject* parent = nullptr);

    // True when this is the first copy (it now listens). False when another copy runs; that
    // copy has been asked to come forward.
    bool acquire();

  signals:
    // A later copy started: restore and raise the main window.
    void activation_requested();

  private:
    QString name_;
    QLocalServer server_;
};

}  // namespace perfora
