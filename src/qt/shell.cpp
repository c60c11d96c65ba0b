/*
 * Launches an executable regular file directly with its one argument, and passes every other path,
 * a missing file included, to xdg-open without the parameter.
 */
#include "qt/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace perfora {

void start_program(const std::string& file, const std::string& parameter) {
    const QString path = QString::fromStdString(file);
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) {
        QProcess::startDetached(path, {QString::fromStdString(parameter)});
    } else {
        QProcess::startDetached("xdg-open", {path});
    }
}

}  // namespace perfora
