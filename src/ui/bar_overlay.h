#pragma once

#include <QFrame>
#include <QSize>
#include <functional>

class QPushButton;

namespace perfora {

// A window over the main window that ends on its button bar, so that Reset stays in sight and
// in reach while it is open: Resume's question, the changes between revisions.
class BarOverlay : public QFrame {
  public:
    explicit BarOverlay(QWidget* parent);

    // Where the window ends in its parent (the top of the button bar); the parent's height
    // when not given.
    std::function<int()> bottom_edge;
    // Covers the parent above `bottom_edge`; after every resize and every change of the bar.
    void fit_to_parent();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A font of that many pixels, read at a metre whatever the screen's density.
QFont pixel_font(int pixels, bool bold = false);

// A button of such a window: at least `least` for a finger, and a tap on it leaves the focus
// with the editor behind the window.
QPushButton* overlay_button(const char* name, int pixels, QSize least, QWidget* parent);

}  // namespace perfora
