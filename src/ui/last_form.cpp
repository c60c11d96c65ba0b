#include "ui/last_form.h"

#include "app/dnc_system.h"

namespace perfora {

TLastForm::TLastForm(DncSystem& system, QObject* parent) : QObject(parent), system_(system) {
    FormCreate();
}

void TLastForm::FormCreate() {
    system_.last_form_create();
}

}  // namespace perfora
