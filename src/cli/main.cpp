#include <QCoreApplication>
#include <iostream>

#include "cli/cli_app.h"
#include "qt/qt_log.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The core's diagnostics under Qt's logging rules, as the adapters' own.
    perfora::set_log_sink(&perfora::log_through_qt);
    std::vector<std::string> args(argv + 1, argv + argc);
    return perfora::run_cli(args, std::cout, std::cerr);
}
