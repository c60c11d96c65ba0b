#pragma once

#include <string_view>

namespace perfora {

// Diagnostics: what the system tells whoever reads its standard error (a port opened in a way
// the format did not ask for, a remark about a device server's line, a script engine that
// failed beyond recovery). Never the program's output: the CLI's status lines and the
// window's command-line messages are written by the front ends themselves.

enum class LogLevel { debug, info, warning, critical };

// Where a diagnostic comes from; under Qt each is a logging category of the same name, so
// QT_LOGGING_RULES turns it on and off ("perfora.port.debug=true", "perfora.network=false").
struct LogCategory {
    std::string_view name;
};

inline constexpr LogCategory kPortLog{"perfora.port"};        // the serial port adapter
inline constexpr LogCategory kNetworkLog{"perfora.network"};  // RFC 2217 and raw TCP ports
inline constexpr LogCategory kScriptLog{"perfora.script"};    // the Lua engine
inline constexpr LogCategory kServerLog{"perfora.server"};    // the DNC server and its lines

// Receives every diagnostic; `text` is the message without the "perfora: " mark or a line end.
using LogSink = void (*)(const LogCategory& category, LogLevel level, std::string_view text);

// Hands the diagnostic to the sink.
void log(const LogCategory& category, LogLevel level, std::string_view text);

// The one process-wide setting of the core: where diagnostics go. A front end sets it once at
// start-up (the Qt front ends route it into Qt's logging categories); nullptr restores the
// default. It is an atomic, so engines on other threads may log while it is set, and a sink
// must itself be safe to call from several threads at once.
void set_log_sink(LogSink sink);

// The default sink: "perfora: <text>" and a line end on stderr, in one write so that lines
// from two threads never mix; debug messages are left out.
void write_log_to_stderr(const LogCategory& category, LogLevel level, std::string_view text);

// The line as the default sink writes it, for a sink that keeps the same look.
void write_log_line(std::string_view text);

}  // namespace perfora
