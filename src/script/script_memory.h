#pragma once

#include <algorithm>
#include <cstddef>

namespace perfora {

// The allocator of the scripts' Lua state: it counts every block, and while a script runs it
// refuses to grow past a cap, so that a runaway script ends with "not enough memory" instead of
// taking the machine's memory with it. Outside a script's own code (the engine's set-up, a
// host routine handing a result over, the run's own bookkeeping) it does not refuse: those
// allocations are small, bounded by what the host already holds, and a refusal there would
// unwind through code that cannot take it.
class ScriptMemory {
  public:
    static constexpr std::size_t kDefaultLimit = std::size_t{256} << 20;

    // The lua_Alloc of the state; `self` is the ScriptMemory.
    static void* allocate(void* self, void* block, std::size_t old_size,
                          std::size_t new_size) noexcept;

    void set_limit(std::size_t bytes) { limit_ = bytes; }
    std::size_t limit() const { return limit_; }
    std::size_t in_use() const { return in_use_; }
    // What may still be allocated under the cap.
    std::size_t room() const { return limit_ - std::min(limit_, in_use_); }

    // Whether the cap applies now; the previous setting is returned for restoring it.
    bool set_capped(bool capped) {
        const bool was = capped_;
        capped_ = capped;
        return was;
    }
    bool capped() const { return capped_; }

  private:
    std::size_t in_use_ = 0;
    std::size_t limit_ = kDefaultLimit;
    bool capped_ = false;
};

}  // namespace perfora
