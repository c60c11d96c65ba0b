/*
 * Builds a bare widget that carries its name and stays hidden.
 */
#include "ui/keyboard_form.h"

namespace perfora {

TKeyboardForm::TKeyboardForm(QWidget* parent) : QWidget(parent) {
    setObjectName("TKeyboardForm");
    hide();
}

}  // namespace perfora
