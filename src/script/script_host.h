#pragma once

#include <array>
#include <memory>
#include <string>

#include "script/script_engine.h"
#include "serial/transfer_engine.h"

namespace perfora {

struct LiveSettings;
class ScriptServices;
class HostLibrary;

// The script slots of the current machine format and the one engine that runs them: the
// send-event and receive-event scripts run once per transfer, the output and input filters
// once per line. Owns the nine script globals and the I/O line that the filters pass lines
// through.
class ScriptHost : public TransferScripts {
  public:
    enum Slot { kInputFilter = 1, kOutputFilter = 2, kSendEvent = 3, kReceiveEvent = 4 };

    ScriptHost(ScriptServices& services, const LiveSettings& live);
    ~ScriptHost() override;

    ScriptEngine& engine() { return engine_; }
    HostLibrary& library() { return *library_; }

    // The memory cap of the scripts from dnc.ini's ScriptMemoryMB: a value that is no number
    // or not above 0 gives the default, others are held to 16 MB ... 4 GB.
    static constexpr int kDefaultMemoryMB = static_cast<int>(ScriptMemory::kDefaultLimit >> 20);
    void set_memory_limit_mb(int megabytes);
    // Reset, Clear and Ctrl-C: the running script, if any, ends as a halt ends it.
    void request_halt() noexcept { engine_.request_halt(); }

    bool slot_compiled(int slot) const { return compiled_[static_cast<std::size_t>(slot - 1)]; }
    std::string slot_file(int slot) const;
    // Loads a slot's file; a load that fails says so in the "Script Error" box and leaves the
    // slot without a script.
    void load_script_slot(int slot);
    // Runs the loaded script; a script error raises ScriptError to the caller.
    void run_script();

    // TransferScripts
    void clear_script_globals() override;
    bool prepare_send() override;
    bool prepare_receive() override;
    bool output_filter_named() const override;
    std::string filter_output_line(const std::string& line) override;
    bool input_filter_named() const override;
    std::string filter_input_line(const std::string& line) override;

    // The line being filtered (UTF-8); it keeps the last line between runs.
    std::string io_line;

  private:
    ScriptServices& services_;
    const LiveSettings& live_;
    ScriptEngine engine_;
    std::unique_ptr<HostLibrary> library_;
    std::array<bool, 4> compiled_{};
};

}  // namespace perfora
