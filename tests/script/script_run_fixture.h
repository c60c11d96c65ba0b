#pragma once

#include <string>

#include "script/script_host.h"
#include "support/transfer_fixture.h"

namespace perfora::testing {

// A terminal on an empty format that runs snippets as its send event script, as the Send
// handler would.
class ScriptRunFixture : public TransferFixture {
  protected:
    void SetUp() override { start_format(""); }

    ScriptHost& scripts() { return terminal->scripts(); }

    void run(const std::string& code) {
        write_file(dir.file("snippet.lua"), code);
        terminal->live().send_event = dir.file("snippet.lua").string();
        scripts().load_script_slot(ScriptHost::kSendEvent);
        ASSERT_TRUE(scripts().slot_compiled(ScriptHost::kSendEvent));
        scripts().run_script();
    }

    // The text of the ScriptError that a run of `code` ends with; empty when it ends without.
    std::string run_error(const std::string& code) {
        try {
            run(code);
        } catch (const ScriptError& e) {
            return e.what();
        }
        return {};
    }

    // Starts the core with these keys in [Tapehouse].
    void start_with_tapehouse(const std::string& keys) {
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n" + keys + "[Mill]\n");
        start();
    }
};

}  // namespace perfora::testing
