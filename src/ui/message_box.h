#pragma once

#include <string>

class QWidget;

namespace perfora {

// The modal message box of the given kind (icon and buttons); returns the answer code of the
// button pressed (OK 1, Cancel 2, Yes 6, No 7). Closing the box without a button counts as its
// escape button: Cancel where offered, else No, else OK.
int show_message_box(QWidget* parent, const std::string& message, const std::string& detail,
                     int kind);

}  // namespace perfora
