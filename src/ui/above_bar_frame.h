#pragma once

#include <QFrame>
#include <functional>

namespace perfora {

// A screen over the main window that ends on its button bar, so that Reset stays in sight and
// in reach whatever the screen asks.
class AboveBarFrame : public QFrame {
    Q_OBJECT
  public:
    explicit AboveBarFrame(QWidget* parent);

    // Where the frame ends in its parent (the top of the button bar); the parent's height
    // when not given.
    std::function<int()> bottom_edge;
    // Covers the parent above `bottom_edge`; after every resize and every change of the bar.
    void fit_to_parent();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace perfora
