/*
 * Paints a tick over the check box that the base class has drawn, at whatever place and size the
 * current style gives the indicator.
 */
#include "ui/tick_check_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace perfora {

void TickCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (!isChecked()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen and corners are fractions of the indicator, so the tick scales with it: a 30-pixel box
    // gets a 5-pixel stroke.
    painter.setPen(QPen(QColor(0x1d, 0x27, 0x33), box.width() / 6.0, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
    tick.lineTo(box.left() + box.width() * 0.80, box.top() + box.height() * 0.28);
    painter.drawPath(tick);
}

}  // namespace perfora
