#pragma once

#include <QWidget>

namespace perfora {

// The on-screen keyboard's window: created hidden at start-up, after the About box.
class TKeyboardForm : public QWidget {
    Q_OBJECT
  public:
    explicit TKeyboardForm(QWidget* parent = nullptr);
};

}  // namespace perfora
