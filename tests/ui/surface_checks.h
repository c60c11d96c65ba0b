#pragma once

// What an operator's eye and finger need of the surface, measured on the rendered widgets:
// contrast as the WCAG defines it, sizes, and whether a widget is really on top where it is.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace perfora::testing {

// The relative luminance of an sRGB colour.
inline double relative_luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of what is drawn in `region` of the widget's window: the commonest colour there
// is the ground, the colour that stands out most from it is the text. Glyphs of 14 points
// and more reach their full colour in their stems, so this is the text's own contrast.
// `image` is the window grabbed once, for measuring many of its widgets.
inline double rendered_contrast(const QImage& image, QWidget* widget, QRect region = {}) {
    QWidget* window = widget->window();
    if (region.isNull()) region = widget->rect();
    region = QRect(widget->mapTo(window, region.topLeft()), region.size()) & image.rect();
    std::map<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.empty()) return 0;
    QRgb ground = counts.begin()->first;
    for (const auto& [colour, count] : counts)
        if (count > counts[ground]) ground = colour;
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, contrast_ratio(QColor(colour), QColor(ground)));
    return best;
}

inline double rendered_contrast(QWidget* widget, QRect region = {}) {
    return rendered_contrast(widget->window()->grab().toImage(), widget, region);
}

// True when the widget is what a finger meets at its centre and near its four corners:
// inside its window, not scrolled away and under no other widget of the window.
inline bool on_top(QWidget* widget) {
    QWidget* window = widget->window();
    if (!widget->isVisible()) return false;
    const QRect r = widget->rect().adjusted(2, 2, -2, -2);
    for (const QPoint& p :
         {r.center(), r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        const QPoint at = widget->mapTo(window, p);
        if (!window->rect().contains(at)) return false;
        QWidget* hit = window->childAt(at);
        if (hit != widget && !widget->isAncestorOf(hit)) return false;
    }
    return true;
}

// The widget's rectangle in its window's coordinates.
inline QRect rect_in_window(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Calls `look` with the next modal dialog that opens, then closes it: a message box by its
// escape button (or its only button), any other dialog by rejecting it.
class ModalInspector {
  public:
    explicit ModalInspector(std::function<void(QDialog*)> look) : look_(std::move(look)) {
        schedule(0);
    }
    bool seen = false;

  private:
    void schedule(int delay) {
        std::weak_ptr<int> alive = alive_;
        QTimer::singleShot(delay, [this, alive] {
            if (alive.expired() || seen) return;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                schedule(5);
                return;
            }
            seen = true;
            look_(dialog);
            if (!dialog->isVisible()) return;  // `look` answered it
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                QAbstractButton* out = box->escapeButton();
                if (!out && !box->buttons().isEmpty()) out = box->buttons().first();
                if (out) out->click();
            }
            if (dialog->isVisible()) dialog->reject();
        });
    }
    std::function<void(QDialog*)> look_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace perfora::testing
