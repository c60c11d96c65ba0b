#pragma once

// What the suites that run the real window against a machine (the emulator, a device server)
// share: the window's environment on a test's data folder, and waiting for what it shows.

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <functional>

#include "config/product_info.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace perfora::testing {

// The program as started on `dir`: its dnc.ini and user data live there.
inline ProductEnvironment environment_in(const TempDir& dir) {
    ProductEnvironment env;
    env.program_path = dir.file("perfora");
    env.data_dir_override = dir.path().string();
    return env;
}

// Runs the window's events until `done` holds or `patience_ms` ran out; true when it held.
inline bool wait_for(const std::function<bool()>& done, int patience_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < patience_ms) QTest::qWait(20);
    return done();
}

// Shows the window at the tablet's 768x480 on its last format, as a start does; false when it
// never came on screen.
inline bool show_on_last_format(MainWindow& window) {
    window.resize(768, 480);
    window.terminal().apply_last_format();
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

inline bool wait_for_status(MainWindow& window, const QString& text, int patience_ms = 10000) {
    return wait_for([&] { return window.status_label()->text() == text; }, patience_ms);
}

}  // namespace perfora::testing
