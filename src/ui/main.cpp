#include <QScreen>

#include "qt/qt_event_loop.h"
#include "qt/single_instance.h"
#include "ui/about_box.h"
#include "ui/keyboard_window.h"
#include "ui/last_form.h"
#include "ui/main_window.h"
#include "ui/perfora_application.h"

using namespace perfora;

int main(int argc, char** argv) {
    PerforaApplication app(argc, argv);

    // A second copy hands over to the one already running and ends without a window.
    SingleInstance instance;
    if (!instance.acquire()) return 0;

    QtEventLoop loop;
    // Creation order: the data module (inside the system), the main window, the About box,
    // the keyboard, and last the form whose creation applies the format used last.
    TMainForm main_form(ProductEnvironment::from_process(), loop);
    TAboutBox about_box(main_form.system().product().file_version, &main_form);
    TKeyboardForm keyboard_form(&main_form);
    main_form.attach_keyboard(&keyboard_form);
    TLastForm last_form(main_form.system());

    main_form.show_about = [&about_box] { about_box.exec(); };
    about_box.open_document = [&main_form](const std::string& target) {
        main_form.open_document(target);
    };
    QObject::connect(&instance, &SingleInstance::activation_requested, &main_form, [&main_form] {
        if (main_form.isMinimized()) main_form.showNormal();
        main_form.raise();
        main_form.activateWindow();
    });

    // Without a window manager (a kiosk tablet, a virtual display) nobody maximises for us.
    if (const QScreen* screen = main_form.screen())
        main_form.setGeometry(screen->availableGeometry());
    main_form.showMaximized();
    return app.exec();
}
