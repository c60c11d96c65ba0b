#pragma once

#include <QObject>

namespace perfora {

class DncSystem;

// Created last and never shown: its creation finishes start-up once every other window
// exists, by switching to the machine format that was in use at the last close.
class TLastForm : public QObject {
    Q_OBJECT
  public:
    explicit TLastForm(DncSystem& system, QObject* parent = nullptr);

  private:
    void FormCreate();
    DncSystem& system_;
};

}  // namespace perfora
