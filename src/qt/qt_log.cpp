#include "qt/qt_log.h"

namespace perfora {

Q_LOGGING_CATEGORY(port_log, "perfora.port", QtInfoMsg)
Q_LOGGING_CATEGORY(network_log, "perfora.network", QtInfoMsg)
Q_LOGGING_CATEGORY(script_log, "perfora.script", QtInfoMsg)
Q_LOGGING_CATEGORY(server_log, "perfora.server", QtInfoMsg)
// A category the core may add before this table knows it: still under the rules, as "perfora".
Q_LOGGING_CATEGORY(other_log, "perfora", QtInfoMsg)

namespace {

QtMsgType message_type(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return QtDebugMsg;
        case LogLevel::info: return QtInfoMsg;
        case LogLevel::warning: return QtWarningMsg;
        case LogLevel::critical: return QtCriticalMsg;
    }
    return QtCriticalMsg;
}

const QLoggingCategory& qt_category(const LogCategory& category) {
    if (category.name == kPortLog.name) return port_log();
    if (category.name == kNetworkLog.name) return network_log();
    if (category.name == kScriptLog.name) return script_log();
    if (category.name == kServerLog.name) return server_log();
    return other_log();
}

}  // namespace

void log_to(const QLoggingCategory& category, LogLevel level, std::string_view text) {
    // The category's flags are atomics Qt keeps up to date with the rules: safe on any thread.
    if (!category.isEnabled(message_type(level))) return;
    write_log_line(text);
}

void log_through_qt(const LogCategory& category, LogLevel level, std::string_view text) {
    log_to(qt_category(category), level, text);
}

}  // namespace perfora
