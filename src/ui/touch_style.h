#pragma once

#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace perfora {

// The sizes a fingertip needs on the shop floor, where the tablet is worked at arm's length,
// often in gloves.
inline constexpr int kFingerRow = 44;        // the least height of a list, table or menu row
inline constexpr int kFingerScrollBar = 44;  // the thickness of a scroll bar
inline constexpr int kBoxButtonWidth = 120;  // the least size of a dialog's buttons
inline constexpr int kBoxButtonHeight = 48;
// The least size of any text the operator reads, in points: a notice, a path, a progress line.
inline constexpr int kLeastPointSize = 12;
// The least size of a box's texts: a box interrupts the work and is read from further away.
inline constexpr int kBoxLeastPointSize = 14;

// The window's colours, shared by the boxes so that a box reads like the window it comes from.
inline constexpr const char* kGroundColour = "#1d2733";
inline constexpr const char* kBoxColour = "#2f4a63";  // a box stands out from the window
inline constexpr const char* kPanelColour = "#26384a";
inline constexpr const char* kButtonColour = "#3d5a78";
inline constexpr const char* kButtonBorderColour = "#7fa3c8";
inline constexpr const char* kDefaultMarkColour = "#ffd84d";
inline constexpr const char* kSelectionColour = "#4678b4";

// Scroll bars thick enough to drag with a finger, for every scrolled view of a window.
QString finger_scroll_bar_style();

// Menus with rows a finger can hit and light text on the window's dark ground.
QString finger_menu_style();

// The dialogs' own look (message boxes, the folder picker): light text of at least 14 points
// on the window's dark ground, buttons 120 x 48 at least, the default button ringed in
// yellow. It is set on the dialog itself, so that no style of the window behind it reaches in.
QString dialog_style();

// A button of the window's: bold 13 points, taking no focus from the editor or a field.
QPushButton* make_button(const char* name, const QString& text, QWidget* parent);

// A button of a screen over the window (the first-start guide, New from Preset): bold 13
// points, at least 120 x 52 and as wide as its caption needs; it takes no focus from a field.
QPushButton* make_screen_button(const char* name, const QString& text, QWidget* parent);

// The look of such a screen, `frame` its object name: the window's ground, white texts, the
// bar's buttons, a problem in yellow (a QLabel named ScreenProblem).
QString screen_style(const QString& frame);

// A dialog's button: at least 120 x 48.
void size_for_finger(QAbstractButton* button);

}  // namespace perfora
