/*
 * Runs the command line under a QCoreApplication, which the transfer commands need.
 */
#include <QCoreApplication>
#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    return perfora::run_cli(args, std::cout, std::cerr);
}
