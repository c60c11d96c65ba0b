#pragma once

#include <QApplication>

namespace perfora {

// The application object. An exception that escapes an event handler is shown in an error
// box and the application keeps running: a failed save must not take a running send with it.
class PerforaApplication : public QApplication {
    Q_OBJECT
  public:
    PerforaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace perfora
