/*
 * Names the application and guards event delivery: notify hands an event to Qt, and an exception
 * from its handler ends in a modal error box.
 */
#include "ui/perfora_application.h"

#include <QMessageBox>
#include <exception>

#include "ui/message_box.h"

namespace perfora {

PerforaApplication::PerforaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Perfora Mobile");
    setOrganizationName("Quillmark");
}

namespace {

void show_error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, "Perfora Mobile", text, QMessageBox::Ok,
                    QApplication::activeWindow());
    style_message_box(box);
    // exec runs its own event loop, so other events still pass through notify while the box is
    // open.
    box.exec();
}

}  // namespace

bool PerforaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        show_error(QString::fromStdString(e.what()));
    } catch (...) {
        show_error("Unexpected error");
    }
    return false;
}

}  // namespace perfora
