/*
 * Paints the window's small pictures in code and hands them out by name. Each drawing function
 * fills a fresh transparent pixmap, so what it leaves unpainted lets the background through, and
 * returns it by value. Nothing is cached: every call of the lookup at the end paints again, and as
 * these are QPixmaps, a running QGuiApplication is needed first.
 */
#include "ui/images.h"

#include <QPainter>
#include <QRadialGradient>

namespace perfora {
namespace {

QPixmap lamp(bool lit) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 2));
    // The glow is centred up and left of the disc's own middle at (24, 24), which makes the lamp
    // look round.
    QRadialGradient glow(QPointF(18, 16), 26);
    if (lit) {
        glow.setColorAt(0, QColor(220, 255, 220));
        glow.setColorAt(0.35, QColor(40, 230, 60));
        glow.setColorAt(1, QColor(0, 120, 20));
    } else {
        glow.setColorAt(0, QColor(90, 110, 90));
        glow.setColorAt(1, QColor(20, 45, 25));
    }
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(3, 3, 42, 42));
    return pixmap;
}

QPixmap folder() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 110, 20), 2));
    painter.setBrush(QColor(240, 190, 60));
    painter.drawRoundedRect(QRectF(4, 12, 24, 12), 3, 3);  // the tab
    painter.setBrush(QColor(250, 205, 80));
    painter.drawRoundedRect(QRectF(4, 18, 56, 38), 4, 4);
    return pixmap;
}

QPixmap gear() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 225, 230));
    // The painter turns about the centre set by translate: eight teeth at 45 degrees each make the
    // full 360.
    for (int tooth = 0; tooth < 8; ++tooth) {
        painter.drawRoundedRect(QRectF(-4, -22, 8, 10), 2, 2);
        painter.rotate(45);
    }
    painter.drawEllipse(QPointF(0, 0), 15, 15);
    // The hub is an opaque dark disc, not a hole, so it stays this colour on any background.
    painter.setBrush(QColor(29, 39, 51));
    painter.drawEllipse(QPointF(0, 0), 6, 6);
    return pixmap;
}

// The product's mark: a strip of punched tape.
QPixmap tape() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 230, 200));
    p.setPen(QPen(QColor(120, 90, 40), 2));
    p.drawRect(QRectF(8, 4, 32, 40));
    p.setBrush(QColor(40, 40, 40));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Holes alternate like a chessboard: row 0 has columns 0 and 2, at x = 13 and 31, and
            // row 1 has column 1, at x = 22.
            if ((row + col) % 2 == 0) p.drawEllipse(QRectF(13 + col * 9, 8 + row * 6, 4, 4));
        }
    }
    return pixmap;
}

}  // namespace

QPixmap named_image(const QString& name) {
    if (name == "ledon-c-48") return lamp(true);
    if (name == "ledoff-c-48") return lamp(false);
    if (name == "Folder64") return folder();
    if (name == "gear") return gear();
    if (name == "tape") return tape();
    return {};
}

}  // namespace perfora
