#include "ui/perfora_application.h"

#include <QMessageBox>
#include <exception>

namespace perfora {

PerforaApplication::PerforaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Perfora Mobile");
    setOrganizationName("Quillmark");
}

bool PerforaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QMessageBox::critical(activeWindow(), "Perfora Mobile", QString::fromStdString(e.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), "Perfora Mobile", "Unexpected error");
    }
    return false;
}

}  // namespace perfora
