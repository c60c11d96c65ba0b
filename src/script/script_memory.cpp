#include "script/script_memory.h"

#include <algorithm>
#include <cstdlib>

namespace perfora {

void* ScriptMemory::allocate(void* self, void* block, std::size_t old_size,
                             std::size_t new_size) noexcept {
    auto& memory = *static_cast<ScriptMemory*>(self);
    // For a new block Lua passes the kind of object in `old_size`, not a size.
    const std::size_t old_bytes = block ? old_size : 0;
    if (new_size == 0) {
        std::free(block);
        memory.in_use_ -= old_bytes;
        return nullptr;
    }
    // Lua counts on a block that shrinks never failing, so only growth is refused. A refusal
    // makes Lua collect all garbage and ask once more before it raises the error.
    if (memory.capped_ && new_size > old_bytes &&
        new_size - old_bytes > memory.limit_ - std::min(memory.limit_, memory.in_use_)) {
        return nullptr;
    }
    void* moved = std::realloc(block, new_size);
    if (!moved) return nullptr;
    memory.in_use_ = memory.in_use_ - old_bytes + new_size;
    return moved;
}

}  // namespace perfora
