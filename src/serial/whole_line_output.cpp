// A line to a sink port (the capture port of a dry run) in one write. Byte by byte, the send
// looks at the cancel, the handshake and the line before every byte; on a sink none of them
// can change between two bytes of a line (it never holds, never answers, takes any write
// whole), so what the byte loop would write is the line itself, and the per-byte work was
// nearly all of a dry run's time.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "config/machine_format.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

LineResult TransferEngine::write_whole_line(const std::string& wire, bool& held) {
    // The same look before the line as the byte loop takes before its first byte: a Reset or a
    // hold at the start of the line stops it exactly as there.
    if (const auto stopped = look_before_write(held)) return *stopped;
    link_.write_string(wire);
    if (link_.last_write_failed()) return LineResult::kWriteFailed;
    progress_.bytes_written(static_cast<std::int64_t>(wire.size()), loop_.now_ms());
    // The character delay of the whole line at once: no machine is there to feel the gaps.
    if (live_.punch_wait > 0) {
        const std::int64_t total =
            static_cast<std::int64_t>(live_.punch_wait) * static_cast<std::int64_t>(wire.size());
        loop_.sleep_ms(static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max())));
    }
    return LineResult::kSent;
}

}  // namespace perfora
