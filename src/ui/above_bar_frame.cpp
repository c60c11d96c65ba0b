/*
 * Keeps a frame over its parent, down to a given edge, by watching the parent's resize events; a
 * moved edge raises none, so fit_to_parent() must then be called.
 */
#include "ui/above_bar_frame.h"

#include <QEvent>

namespace perfora {

AboveBarFrame::AboveBarFrame(QWidget* parent) : QFrame(parent) {
    parent->installEventFilter(this);
}

void AboveBarFrame::fit_to_parent() {
    QRect area = parentWidget()->rect();
    if (bottom_edge) area.setBottom(std::max(area.top(), bottom_edge() - 1));
    setGeometry(area);
}

bool AboveBarFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fit_to_parent();
    return QFrame::eventFilter(watched, event);
}

}  // namespace perfora
