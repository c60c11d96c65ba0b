#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace perfora {

// The built-in machine emulator (perfora-machine) as the window's child: started on the
// demo's line, it says "ready" once its end of the line is made, and it ends with the window.
class DemoMachine : public QObject {
    Q_OBJECT
  public:
    // Called once: true when the emulator is on its line, else false with the reason.
    using Ready = std::function<void(bool ready, const QString& problem)>;

    explicit DemoMachine(QObject* parent = nullptr);
    ~DemoMachine() override;

    void start(const QString& program, const QStringList& arguments, Ready ready);
    bool running() const;
    void stop();

  private:
    void finish(bool ready, const QString& problem);

    QProcess process_;
    QTimer give_up_;
    QByteArray said_;
    Ready ready_;
};

}  // namespace perfora
