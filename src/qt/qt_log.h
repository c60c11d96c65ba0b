#pragma once

#include <QLoggingCategory>
#include <string_view>

#include "text/log.h"

namespace perfora {

// Qt's logging categories of the diagnostics, one for each of the core's (text/log.h), by the
// same name. Debug messages are off unless a rule turns them on, everything above is on:
// QT_LOGGING_RULES="perfora.port.debug=true" shows the port's debug lines,
// "perfora.network.info=false;perfora.network.warning=false" hides the device servers'
// remarks. A message that passes goes to stderr as "perfora: <text>", whatever
// QT_MESSAGE_PATTERN says: scripts and tests read those lines as they have always been.
Q_DECLARE_LOGGING_CATEGORY(port_log)
Q_DECLARE_LOGGING_CATEGORY(network_log)
Q_DECLARE_LOGGING_CATEGORY(script_log)

// Writes `text` when `category` lets `level` through.
void log_to(const QLoggingCategory& category, LogLevel level, std::string_view text);

// The core's sink under Qt (set_log_sink(&log_through_qt) in a front end's main): the core's
// category decides the Qt category, and Qt's rules decide whether the line is written.
void log_through_qt(const LogCategory& category, LogLevel level, std::string_view text);

}  // namespace perfora
