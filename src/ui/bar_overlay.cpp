/*
 * Lays a frame over its parent down to a given edge, fits it again when the parent is resized, and
 * makes the pixel-sized fonts and buttons for such windows.
 */
#include "ui/bar_overlay.h"

#include <QEvent>
#include <QPushButton>

namespace perfora {

BarOverlay::BarOverlay(QWidget* parent) : QFrame(parent) {
    parent->installEventFilter(this);
}

void BarOverlay::fit_to_parent() {
    QRect area = parentWidget()->rect();
    // QRect's bottom is the last row inside: an edge at 400 gives rows 0 to 399. An edge at 0
    // still leaves one row.
    if (bottom_edge) area.setBottom(std::max(area.top(), bottom_edge() - 1));
    setGeometry(area);
}

bool BarOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fit_to_parent();
    return QFrame::eventFilter(watched, event);
}

QFont pixel_font(int pixels, bool bold) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPushButton* overlay_button(const char* name, int pixels, QSize least, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(least);
    button->setFont(pixel_font(pixels));
    return button;
}

}  // namespace perfora
