/*
 * Calls last_form_create() on the DncSystem once, while the form is being constructed.
 */
#include "ui/last_form.h"

#include "terminal/terminal.h"

namespace perfora {

TLastForm::TLastForm(DncSystem& system, QObject* parent) : QObject(parent), system_(system) {
    FormCreate();
}

void TLastForm::FormCreate() {
    system_.last_form_create();
}

}  // namespace perfora
