#pragma once

#include <string>

class QMessageBox;
class QWidget;

namespace perfora {

// The modal message box of the given kind (icon and buttons); returns the answer code of the
// button pressed (OK 1, Cancel 2, Yes 6, No 7). Closing the box without a button counts as its
// escape button: Cancel where offered, else No, else OK.
int show_message_box(QWidget* parent, const std::string& message, const std::string& detail,
                     int kind);

// Gives a box of the window its own look (readable text, finger-sized buttons, the default
// button marked) whatever window it belongs to, and puts the on-screen keyboard away so that
// nothing stands over its buttons. Call it once the box has its buttons.
void style_message_box(QMessageBox& box);

}  // namespace perfora
