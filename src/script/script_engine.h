#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_memory.h"
#include "script/script_watch.h"

struct lua_State;

namespace perfora {

// An error raised by a script, or by a host routine on a script's behalf, or by a failed load.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a host routine hands back to the script.
enum class ScriptResult { kNone, kInteger, kAnyValue };

// One call of a host routine: its arguments, converted as the registration's parameter text
// names them, and its result.
class ScriptCall {
  public:
    explicit ScriptCall(lua_State* state) : L(state) {}

    int argument_count() const;
    // Conversions as the scripts' Basic-like dialect makes them; a value that cannot be
    // converted raises the conversion error, which ends the run.
    std::string text(int index) const;
    long long integer(int index) const;
    double number(int index) const;
    bool boolean(int index) const;

    // Refuses a text the run's memory cap has no room for, with a ScriptError that names the
    // cap: the host builds its results outside the capped allocator.
    void result_text(std::string_view text);
    // Raises that error when a result of this many bytes would not fit; a routine whose result
    // can outgrow its arguments asks before it builds the result.
    void make_room(std::size_t bytes) const;
    void result_number(double value);
    void result_integer(long long value);
    void result_boolean(bool value);
    void result_empty();
    // Copies the stack value at `index` (for the globals, which hold any value).
    void result_argument(int index);

    int results() const { return results_; }
    lua_State* state() const { return L; }

  private:
    lua_State* L;
    int results_ = 0;
};

// The one script engine of the process ("Scripter1") on Lua 5.4. It holds at most one loaded
// script; loading replaces it. Scripts see Lua's string, math, table, utf8 and coroutine
// libraries and the clock of os (see script_sandbox.h), a small library of the familiar Basic
// string and number functions (Left, Mid, InStr, CInt, ...), and the host libraries registered
// here, by bare name and under the library's name. They cannot reach other script files, the
// file system or programs except through host routines, and nothing one run does to the
// libraries reaches the next. A run is bounded: its memory (ScriptMemory), its own time and a
// halt from outside (ScriptWatch, asked by a hook every few thousand instructions).
class ScriptEngine {
  public:
    using Routine = std::function<void(ScriptCall&)>;
    using Getter = std::function<void(ScriptCall&)>;  // sets the result
    using Setter = std::function<void(ScriptCall&)>;  // the new value is argument 1

    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    const std::string& name() const { return name_; }

    // Registration: a function of the library `library`, reachable by bare name too.
    void add_function(const std::string& library, const std::string& function, int parameters,
                      const std::string& parameter_text, ScriptResult result, Routine routine);
    void add_property(const std::string& library, const std::string& property, Getter getter,
                      Setter setter);

    struct FunctionInfo {
        std::string library;
        std::string name;
        int parameters;
        std::string parameter_text;
        ScriptResult result;
    };
    const std::vector<FunctionInfo>& functions() const { return functions_; }
    const std::vector<std::string>& properties() const { return property_names_; }

    // Loads a script file of source text. Raises ScriptError with the engine's message when
    // the file cannot be read, is compiled (luac output: Lua checks no bytecode, so a crafted
    // one is as dangerous as native code), is not a valid script, or a script is running.
    void load_file(const std::string& path);
    // Whether the loaded code can run.
    bool runnable() const { return loaded_; }
    // Runs the main block of the loaded script to its end. A run-time error, the memory cap
    // ("not enough memory") and the time limit raise ScriptError; a halt from a host routine or
    // from request_halt() ends the run normally. A run cannot start inside another.
    void run();
    bool running() const { return running_; }
    // From inside a host routine: the script ends at once. Its own pcall, xpcall and coroutines
    // do not catch a halt, and it reaches no host routine after it.
    [[noreturn]] void halt();
    // From outside the script (Reset, Clear, Ctrl-C, reached through the event pump that the
    // running script lets run, or from a signal handler or another thread): the running
    // script ends as with halt() at its next host call or within a few thousand instructions.
    // Without a running script it does nothing.
    void request_halt() noexcept { watch_.request_halt(); }

    // The bounds of every run.
    void set_memory_limit(std::size_t bytes) { memory_.set_limit(bytes); }
    std::size_t memory_limit() const { return memory_.limit(); }
    std::size_t memory_in_use() const { return memory_.in_use(); }
    // The time limit, the clock and the host's event pump.
    ScriptWatch& watch() { return watch_; }

    // Values held for the host, any script value (the nine globals). Slots count from 1.
    void set_held_integer(int slot, long long value);
    void push_held(int slot);  // onto the stack of the current call
    void store_held(int slot, int stack_index);

    lua_State* state() const { return L; }

  private:
    void create_environment_base();

    // Both outlive the state, which reaches them from its allocator and its hook.
    ScriptMemory memory_;
    ScriptWatch watch_;
    lua_State* L = nullptr;
    std::string name_ = "Scripter1";
    bool loaded_ = false;
    bool running_ = false;
    std::vector<FunctionInfo> functions_;
    std::vector<std::string> property_names_;
    // Owned by the engine so the Lua closures can point at them.
    std::vector<std::unique_ptr<Routine>> routines_;
    struct Property {
        Getter getter;
        Setter setter;
    };
    std::vector<std::unique_ptr<Property>> property_routines_;
};

}  // namespace perfora
