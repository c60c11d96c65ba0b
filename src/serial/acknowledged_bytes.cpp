/*
 * Turns acknowledgements counted in connection bytes into program bytes, with writes queued,
 * oldest first, until their end is reached.
 */
#include "serial/acknowledged_bytes.h"

namespace perfora {

void AcknowledgedBytes::wrote(std::int64_t connection_end, std::int64_t program_end) {
    // The acknowledgement can come before this note; queued, the write would wait for a higher
    // count.
    if (connection_end <= acknowledged_) {
        delivered_ = program_end;
        return;
    }
    pending_.emplace_back(connection_end, program_end);
}

void AcknowledgedBytes::acknowledged(std::int64_t connection_count) {
    if (connection_count <= acknowledged_) return;
    acknowledged_ = connection_count;
    while (!pending_.empty() && pending_.front().first <= acknowledged_) {
        delivered_ = pending_.front().second;
        pending_.pop_front();
    }
}

}  // namespace perfora
