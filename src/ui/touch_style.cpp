/*
 * Builds the style sheets for finger-sized widgets from the sizes and colours in the header, and
 * makes the buttons that go with them. The dialog and screen sheets end with the scroll bar rules,
 * so their scrolled views need no second sheet; the menu sheet stands alone. A screen button
 * starts as a plain button and then gets its least size.
 */
#include "ui/touch_style.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPushButton>

namespace perfora {

// Each arg() call fills the lowest numbered marker left, at every place it stands, so the calls
// must keep the order of the numbers. The handle's border has the track's colour: of a 44-pixel
// bar, 40 pixels show as handle.
QString finger_scroll_bar_style() {
    // No arrow buttons: a finger drags the handle or taps the track.
    return QString(
               "QScrollBar:vertical { width: %1px; background-color: %2; margin: 0; }"
               "QScrollBar:horizontal { height: %1px; background-color: %2; margin: 0; }"
               "QScrollBar::handle { background-color: %3; border: 2px solid %2;"
               " border-radius: 10px; }"
               "QScrollBar::handle:vertical { min-height: 60px; }"
               "QScrollBar::handle:horizontal { min-width: 60px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QAbstractScrollArea::corner { background-color: %2; border: none; }")
        .arg(kFingerScrollBar)
        .arg(kPanelColour)
        .arg(kButtonBorderColour);
}

// min-height covers the content alone, so the 20 pixels of vertical padding are taken off: 24 + 10
// + 10 makes a row of 44.
QString finger_menu_style() {
    return QString(
               "QMenu { background-color: %1; color: white; font-size: 15pt;"
               " border: 1px solid %2; padding: 4px 0; }"
               "QMenu::item { padding: 10px 40px 10px 20px; min-height: %3px; }"
               "QMenu::item:selected { background-color: %4; }"
               "QMenu::separator { height: 2px; background-color: %2; margin: 4px 10px; }")
        .arg(kPanelColour)
        .arg(kButtonBorderColour)
        .arg(kFingerRow - 20)
        .arg(kSelectionColour);
}

// List rows have no vertical padding here, so the full 56 pixels (44 + 12) go into min-height.
QString dialog_style() {
    return QString(
               "QDialog { background-color: %1; border: 2px solid %3; }"
               "QLabel { color: white; font-size: 16pt; }"
               "QPushButton { color: white; background-color: %2; font-size: 15pt;"
               " font-weight: bold; border: 2px solid %3; border-radius: 6px;"
               " padding: 0 16px; }"
               "QPushButton:pressed { background-color: #5f86ad; }"
               "QPushButton:disabled { color: #9fb0c0; background-color: #2a3846;"
               " border-color: #4b5d70; }"
               // Enter presses the default button: a thick yellow ring says which one it is.
               "QPushButton:default { border: 4px solid %4; }"
               "QListView, QListWidget { background-color: %5; color: white; font-size: 16pt;"
               " border: 1px solid %3; }"
               "QListView::item, QListWidget::item { min-height: %6px; padding: 0 8px; }"
               "QListView::item:selected, QListWidget::item:selected { background-color: %7; }")
               .arg(kBoxColour)
               .arg(kButtonColour)
               .arg(kButtonBorderColour)
               .arg(kDefaultMarkColour)
               .arg(kPanelColour)
               .arg(kFingerRow + 12)
               .arg(kSelectionColour) +
           finger_scroll_bar_style();
}

QPushButton* make_button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPointSize(13);
    font.setBold(true);
    button->setFont(font);
    return button;
}

QPushButton* make_screen_button(const char* name, const QString& text, QWidget* parent) {
    QPushButton* button = make_button(name, text, parent);
    button->setMinimumHeight(52);
    // Measured after make_button() has set the bold 13-point font, which is the one the caption is
    // drawn in. The 36 pixels hold the screen sheet's padding and border (2 x 12 + 2 x 2 = 28) and
    // 8 to spare: a 100-pixel caption gives 136, a 60-pixel one stays at 120.
    button->setMinimumWidth(
        std::max(kBoxButtonWidth, QFontMetrics(button->font()).horizontalAdvance(text) + 36));
    return button;
}

// The single call with five arguments replaces the markers in one pass, so a percent sign in
// `frame` is not taken for a marker. The ScreenProblem rule wins over the plain QLabel rule
// because it names an object.
QString screen_style(const QString& frame) {
    return QString("#%1 { background: %2; border-bottom: 2px solid %3; }"
                   "QLabel { color: white; }"
                   "QLabel#ScreenProblem { color: %5; }"
                   "QPushButton { background: %4; color: white; border: 2px solid %3;"
                   " border-radius: 6px; padding: 0 12px; }"
                   "QPushButton:pressed { background: #5f86ad; }"
                   "QPushButton:disabled { background: #2a3846; color: #a9b8c8;"
                   " border-color: #4b5d70; }")
               .arg(frame, kGroundColour, kButtonBorderColour, kButtonColour, kDefaultMarkColour) +
           finger_scroll_bar_style();
}

void size_for_finger(QAbstractButton* button) {
    button->setMinimumSize(kBoxButtonWidth, kBoxButtonHeight);
}

}  // namespace perfora
