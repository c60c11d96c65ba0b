#include <QScreen>
#include <cstdio>

#include "product_version.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_log.h"
#include "qt/single_instance.h"
#include "terminal/program_argument.h"
#include "ui/about_box.h"
#include "ui/journal_view.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/perfora_application.h"

using namespace perfora;

int main(int argc, char** argv) {
    // Help and the version are answered before Qt starts, which needs a display to start on:
    // help2man and a shell over ssh ask without one.
    const WindowArguments request =
        parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (request.request == WindowArguments::Request::kHelp) {
        std::fputs(window_usage().c_str(), stdout);
        return 0;
    }
    if (request.request == WindowArguments::Request::kVersion) {
        std::printf("perfora %s\n", build::kFileVersion);
        return 0;
    }
    PerforaApplication app(argc, argv);
    // The core's diagnostics under Qt's logging rules, as the adapters' own.
    set_log_sink(&log_through_qt);
    // What the application object left of the command line once it took its own options.
    const WindowArguments arguments =
        parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "perfora: %s\n", arguments.error.c_str());
        return 2;
    }

    // A second copy hands over to the one already running and ends without a window. It says
    // so in one line: started from a shell, a copy that ends without a word looks like a crash.
    SingleInstance instance;
    switch (instance.acquire()) {
        case SingleInstance::Outcome::first_copy:
            break;
        case SingleInstance::Outcome::handed_over:
            std::fputs("Perfora Mobile is already running: its window was brought to the front.\n",
                       stderr);
            // The running copy takes no program from us; say so rather than drop it unseen.
            if (!arguments.program.empty()) {
                std::fprintf(stderr, "%s was not opened there: double-tap it in its list.\n",
                             arguments.program.c_str());
            }
            return 0;
        case SingleInstance::Outcome::unanswered:
            std::fputs("Perfora Mobile is already running, but its window did not answer.\n",
                       stderr);
            return 0;
    }

    QtEventLoop loop;
    // Creation order: the serial link (inside the terminal), the main window, the About box,
    // the keyboard; once every window exists, the format used last is applied.
    MainWindow main_window(ProductEnvironment::from_process(), loop);
    AboutBox about_box(main_window.terminal().product().file_version, &main_window);
    KeyboardWindow keyboard_window(&main_window);
    main_window.attach_keyboard(&keyboard_window);
    // Without a window manager (a kiosk tablet, a virtual display) nobody maximises for us.
    if (const QScreen* screen = main_window.screen())
        main_window.setGeometry(screen->availableGeometry());
    // Shown before the last format opens its port: a network port that does not answer takes
    // its whole connect time-out, and the operator sees the window (painting) meanwhile, not
    // nothing.
    main_window.showMaximized();
    if (main_window.terminal().first_start() && arguments.program.empty()) {
        // No settings yet: the guide leads to a first machine format, or to the emulator. No
        // port is opened meanwhile: "Default" would open ttyS0, which may be nobody's line, or
        // another program's.
        main_window.show_first_start_guide();
    } else {
        // The demo's formats open the emulator's line: it is started first. Any other format
        // is applied at once.
        main_window.start_demo_machine_if_needed([&main_window, program = arguments.program] {
            main_window.terminal().apply_last_format();
            if (!program.empty()) open_program_argument(main_window.terminal(), program);
        });
    }

    main_window.show_about = [&about_box] { about_box.exec(); };
    main_window.show_journal_view = [&main_window] {
        // Read afresh each time: the CLI may have added records since.
        JournalView view(main_window.terminal().user_data_folder(), &main_window);
        view.setGeometry(main_window.geometry());
        view.exec();
    };
    about_box.open_document = [&main_window](const std::string& target) {
        main_window.open_document(target);
    };
    QObject::connect(&instance, &SingleInstance::activation_requested, &main_window, [&main_window] {
        if (main_window.isMinimized()) main_window.showNormal();
        main_window.raise();
        main_window.activateWindow();
    });

    return app.exec();
}
