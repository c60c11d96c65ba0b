#include "script/script_engine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "script/script_sandbox.h"
#include "script/script_values.h"
#include "text/log.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace perfora {
namespace {

// Registry keys: the addresses of these are unique.
char kBaseKey;         // the table every script's globals fall back on
char kPropertiesKey;   // property name -> Property*
char kEnvironmentKey;  // the metatable of a script's environment
char kChunkKey;        // the loaded script's main block
char kHeldKey;         // the values held for the host
char kHaltKey;         // the error value of a halt, and of a run stopped by its watch

// Instructions between two looks of the count hook: a look is a clock read, and at this rate a
// halt or the time limit is noticed within a fraction of a millisecond while a filter run of a
// few hundred instructions mostly never gets one.
constexpr int kHookInstructions = 10000;

constexpr const char* kCompiledRefused =
    "compiled scripts are not accepted, use the source text";

struct HaltRequest {};

static_assert(LUA_EXTRASPACE >= sizeof(ScriptWatch*));

// Every thread of the state carries the watch in its extra space (new coroutines copy it).
ScriptWatch& watch_of(lua_State* L) {
    return **static_cast<ScriptWatch**>(lua_getextraspace(L));
}

ScriptMemory& memory_of(lua_State* L) {
    void* memory = nullptr;
    lua_getallocf(L, &memory);
    return *static_cast<ScriptMemory*>(memory);
}

[[noreturn]] void raise_halt(lua_State* L) {
    lua_pushlightuserdata(L, &kHaltKey);
    lua_error(L);
    std::abort();  // lua_error does not return
}

// Runs a host routine, getter or setter: its errors become script errors raised where the
// script called it, and a halt request unwinds the script. A halted script reaches the host no
// more: whatever code of it still runs while the halt unwinds (a closing handler) is halted
// again at its first host call. The routine's time counts as the script's unless the routine
// waits (ScriptWatch::Waiting). The memory cap does not refuse the routine's own allocations, a
// refusal would unwind through C++ frames: a routine that hands over a result asks first
// whether it fits (ScriptCall::result_text).
template <typename Body>
int guarded(lua_State* L, Body body) {
    ScriptWatch& watch = watch_of(L);
    if (!watch.stopping() && watch.halt_requested()) watch.halt();
    if (watch.stopping()) raise_halt(L);
    ScriptMemory& memory = memory_of(L);
    const bool capped = memory.set_capped(false);
    bool failed = false;
    int results = 0;
    {
        std::string message;
        try {
            results = body();
        } catch (const HaltRequest&) {
            if (!watch.stopping()) watch.halt();
        } catch (const std::exception& e) {
            message = e.what();
            failed = true;
        }
        if (failed) {
            luaL_where(L, 1);
            lua_pushstring(L, message.c_str());
            lua_concat(L, 2);
        }
    }
    // A Reset that the routine's own event pump ran, or the poll now, ends the script here.
    const bool go_on = watch.host_call_ended();
    memory.set_capped(capped);
    if (!go_on) raise_halt(L);
    if (failed) return lua_error(L);
    return results;
}

// The count hook: the watch decides whether the run goes on.
void count_hook(lua_State* L, lua_Debug*) {
    ScriptWatch& watch = watch_of(L);
    if (!watch.running()) return;
    ScriptMemory& memory = memory_of(L);
    const bool capped = memory.set_capped(false);
    const bool go_on = watch.check();
    memory.set_capped(capped);
    if (!go_on) raise_halt(L);
}

// pcall, xpcall, coroutine.resume and coroutine.close hand an error back to the script as a
// value. For a halt (or a stop by the watch) they must not: these wrappers call the library's
// own function (upvalue 1) and raise the halt again when it was halted inside. The
// continuation keeps a coroutine able to yield through them as through the plain library
// functions.
int after_catching(lua_State* L, int, lua_KContext) {
    if (watch_of(L).stopping()) raise_halt(L);
    return lua_gettop(L);
}

int halt_passing_catch(lua_State* L) {
    // While stopping, nothing of the script runs under a catch any more.
    if (watch_of(L).stopping()) raise_halt(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, after_catching);
    return after_catching(L, LUA_OK, 0);
}

// An xpcall message handler runs where the error was raised, before Lua lets hooks run again:
// after a stop by the count hook it would run unbounded. The run is ending anyway, so the
// handler (upvalue 1) is skipped then and the error passes on as it is.
int handler_unless_stopping(lua_State* L) {
    if (watch_of(L).stopping()) {
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int halt_passing_xpcall(lua_State* L) {
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, handler_unless_stopping, 1);
    lua_replace(L, 2);
    return halt_passing_catch(L);
}

int call_routine(lua_State* L) {
    auto* routine = static_cast<ScriptEngine::Routine*>(lua_touserdata(L, lua_upvalueindex(1)));
    const auto required = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    return guarded(L, [&] {
        if (lua_gettop(L) < required) {
            throw ScriptError(std::string(lua_tostring(L, lua_upvalueindex(3))) +
                              ": not enough actual parameters");
        }
        ScriptCall call(L);
        (*routine)(call);
        return call.results();
    });
}

struct PropertyRoutines {
    ScriptEngine::Getter* getter;
    ScriptEngine::Setter* setter;
};

// The property of this name, or null.
PropertyRoutines* property_named(lua_State* L, int key_index) {
    if (lua_type(L, key_index) != LUA_TSTRING) return nullptr;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPropertiesKey);
    lua_pushvalue(L, key_index);
    lua_rawget(L, -2);
    auto* property = static_cast<PropertyRoutines*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return property;
}

int get_property(lua_State* L, PropertyRoutines* property) {
    return guarded(L, [&] {
        lua_settop(L, 0);
        ScriptCall call(L);
        (*property->getter)(call);
        return call.results() > 0 ? 1 : (lua_pushnil(L), 1);
    });
}

int set_property(lua_State* L, PropertyRoutines* property) {
    return guarded(L, [&] {
        lua_remove(L, 1);
        lua_remove(L, 1);
        ScriptCall call(L);
        (*property->setter)(call);
        return 0;
    });
}

// __index of a script's environment: properties first, then the base.
int environment_index(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) return get_property(L, property);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

// __newindex of a script's environment: a property's setter, or a variable of this run.
int environment_newindex(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) return set_property(L, property);
    lua_rawset(L, 1);
    return 0;
}

// __index and __newindex of a host library's read-only proxy: properties first, then the
// library's functions (upvalue 1); nothing else can be stored there.
int library_index(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) return get_property(L, property);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int library_newindex(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) return set_property(L, property);
    return refuse_library_change(L);
}

// Whether the file starts as Lua's loader would take it for a compiled chunk: after an
// optional byte order mark and an optional first line starting with '#', the escape byte of
// Lua's signature.
bool holds_compiled_chunk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;  // the loader says why
    int c = in.get();
    if (c == 0xEF) {
        for (const int bom : {0xBB, 0xBF}) {
            if (in.get() != bom) return false;
        }
        c = in.get();
    }
    if (c == '#') {
        while (c != EOF && c != '\n')
            c = in.get();
        c = in.get();
    }
    return c == LUA_SIGNATURE[0];
}

// Loads the file (argument 1, a path) as text; in protected mode, so that the memory cap may
// refuse what the parser builds.
int load_source_file(lua_State* L) {
    const char* path = static_cast<const char*>(lua_touserdata(L, 1));
    if (luaL_loadfilex(L, path, "t") != LUA_OK) return lua_error(L);
    return 1;
}

int report_panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    log(kScriptLog, LogLevel::critical,
        std::string("unprotected error in the script engine: ") +
            (message ? message : "(no message)"));
    return 0;  // Lua aborts
}

}  // namespace

// --- ScriptCall -----------------------------------------------------------------------------

int ScriptCall::argument_count() const {
    return lua_gettop(L);
}

std::string ScriptCall::text(int index) const {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            size_t length = 0;
            const char* s = lua_tolstring(L, index, &length);
            return std::string(s, length);
        }
        case LUA_TNUMBER:
            if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
            return basic_number_text(lua_tonumber(L, index));
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "True" : "False";
        case LUA_TNIL:
        case LUA_TNONE:
            return {};
        default:
            throw ScriptError(conversion_error(luaL_typename(L, index), "String"));
    }
}

double ScriptCall::number(int index) const {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
            return lua_tonumber(L, index);
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? -1.0 : 0.0;
        case LUA_TNIL:
        case LUA_TNONE:
            return 0.0;
        case LUA_TSTRING: {
            double value = 0;
            if (parse_basic_number(text(index), value)) return value;
            throw ScriptError(conversion_error("String", "Double"));
        }
        default:
            throw ScriptError(conversion_error(luaL_typename(L, index), "Double"));
    }
}

long long ScriptCall::integer(int index) const {
    if (lua_type(L, index) == LUA_TNUMBER && lua_isinteger(L, index)) {
        return lua_tointeger(L, index);
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        double value = 0;
        if (!parse_basic_number(text(index), value)) {
            throw ScriptError(conversion_error("String", "Integer"));
        }
        return basic_round(value);
    }
    if (lua_type(L, index) != LUA_TNUMBER && lua_type(L, index) != LUA_TBOOLEAN &&
        lua_type(L, index) != LUA_TNIL && lua_type(L, index) != LUA_TNONE) {
        throw ScriptError(conversion_error(luaL_typename(L, index), "Integer"));
    }
    return basic_round(number(index));
}

bool ScriptCall::boolean(int index) const {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNIL:
        case LUA_TNONE:
            return false;
        default:
            return number(index) != 0;
    }
}

void ScriptCall::make_room(std::size_t bytes) const {
    if (!watch_of(L).running()) return;
    const ScriptMemory& memory = memory_of(L);
    if (bytes <= memory.room()) return;
    const auto megabytes = [](std::size_t n) { return std::to_string((n + (1 << 20) - 1) >> 20); };
    throw ScriptError("a result of " + megabytes(bytes) + " MB does not fit under the memory cap of " +
                      megabytes(memory.limit()) + " MB");
}

void ScriptCall::result_text(std::string_view text) {
    make_room(text.size());
    lua_pushlstring(L, text.data(), text.size());
    ++results_;
}

void ScriptCall::result_number(double value) {
    lua_pushnumber(L, value);
    ++results_;
}

void ScriptCall::result_integer(long long value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    ++results_;
}

void ScriptCall::result_boolean(bool value) {
    lua_pushboolean(L, value);
    ++results_;
}

void ScriptCall::result_empty() {
    lua_pushnil(L);
    ++results_;
}

void ScriptCall::result_argument(int index) {
    lua_pushvalue(L, index);
    ++results_;
}

// --- ScriptEngine ---------------------------------------------------------------------------

ScriptEngine::ScriptEngine() {
    L = lua_newstate(&ScriptMemory::allocate, &memory_);
    if (!L) throw ScriptError("not enough memory for the script engine");
    lua_atpanic(L, report_panic);
    *static_cast<ScriptWatch**>(lua_getextraspace(L)) = &watch_;
    lua_sethook(L, count_hook, LUA_MASKCOUNT, kHookInstructions);
    create_environment_base();
}

ScriptEngine::~ScriptEngine() {
    if (L) lua_close(L);
}

void ScriptEngine::create_environment_base() {
    push_sandbox_base(L, halt_passing_catch, halt_passing_xpcall);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBaseKey);

    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPropertiesKey);

    lua_newtable(L);  // the metatable of every environment
    lua_pushcfunction(L, environment_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, environment_newindex);
    lua_setfield(L, -2, "__newindex");
    protect_metatable(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);

    lua_createtable(L, 16, 0);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHeldKey);
}

namespace {

// The functions of the library `library`, created with its read-only proxy in the base on
// first use. The proxy reaches the functions through its __index upvalue; the registry keeps
// the table under the library's name for registration.
void push_library_table(lua_State* L, const std::string& library) {
    const std::string key = "perfora.library." + library;
    if (lua_getfield(L, LUA_REGISTRYINDEX, key.c_str()) != LUA_TNIL) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key.c_str());
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey);
    push_read_only_proxy(L, -2, library_index, library_newindex);
    lua_setfield(L, -2, library.c_str());
    lua_pop(L, 1);
}

}  // namespace

void ScriptEngine::add_function(const std::string& library, const std::string& function,
                                int parameters, const std::string& parameter_text,
                                ScriptResult result, Routine routine) {
    routines_.push_back(std::make_unique<Routine>(std::move(routine)));
    functions_.push_back({library, function, parameters, parameter_text, result});

    lua_pushlightuserdata(L, routines_.back().get());
    lua_pushinteger(L, parameters);
    lua_pushstring(L, function.c_str());
    lua_pushcclosure(L, call_routine, 3);
    // By bare name in the base...
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, function.c_str());
    lua_pop(L, 1);
    // ...and as a member of its library.
    if (!library.empty()) {
        push_library_table(L, library);
        lua_pushstring(L, function.c_str());
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void ScriptEngine::add_property(const std::string& library, const std::string& property,
                                Getter getter, Setter setter) {
    property_routines_.push_back(
        std::make_unique<Property>(Property{std::move(getter), std::move(setter)}));
    property_names_.push_back(property);
    auto* routines =
        static_cast<PropertyRoutines*>(lua_newuserdatauv(L, sizeof(PropertyRoutines), 0));
    routines->getter = &property_routines_.back()->getter;
    routines->setter = &property_routines_.back()->setter;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPropertiesKey);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, property.c_str());
    lua_pop(L, 2);
    if (!library.empty()) {
        push_library_table(L, library);  // properties are reached through its metatable
        lua_pop(L, 1);
    }
}

void ScriptEngine::load_file(const std::string& path) {
    if (running_) throw ScriptError("A script cannot be loaded while a script is running");
    loaded_ = false;
    if (holds_compiled_chunk(path)) throw ScriptError(kCompiledRefused);
    lua_pushcfunction(L, load_source_file);
    lua_pushlightuserdata(L, const_cast<char*>(path.c_str()));
    memory_.set_capped(true);
    const int status = lua_pcall(L, 1, 1, 0);
    memory_.set_capped(false);
    if (status != LUA_OK) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        lua_pop(L, 1);
        throw ScriptError(message);
    }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kChunkKey);
    loaded_ = true;
}

void ScriptEngine::run() {
    if (!loaded_) return;
    // Only the event pump that a running script lets run can get here.
    if (running_) throw ScriptError("A script cannot run while a script is running");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kChunkKey);
    // A fresh environment for every run: a script's own variables do not outlive the run; what
    // must carry over from line to line lives in Global1 to Global9.
    lua_newtable(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
    lua_setmetatable(L, -2);
    set_load_environment(L, -1);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    running_ = true;
    watch_.begin_run();
    memory_.set_capped(true);
    const int status = lua_pcall(L, 0, 0, 0);
    memory_.set_capped(false);
    running_ = false;
    const ScriptWatch::Stop stop = watch_.stop();
    watch_.end_run();
    if (status == LUA_OK) return;
    // Judged by the watch, not by the error value: a closing handler may have raised an error
    // of its own over the halt on the way out.
    if (stop == ScriptWatch::Stop::kHalt ||
        (stop == ScriptWatch::Stop::kNone && lua_touserdata(L, -1) == &kHaltKey)) {
        lua_pop(L, 1);
        return;
    }
    std::string message = stop == ScriptWatch::Stop::kFailure ? watch_.failure()
                          : lua_tostring(L, -1)              ? lua_tostring(L, -1)
                                                             : "script error";
    lua_pop(L, 1);
    throw ScriptError(message);
}

void ScriptEngine::halt() {
    throw HaltRequest{};
}

void ScriptEngine::set_held_integer(int slot, long long value) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHeldKey);
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
}

void ScriptEngine::push_held(int slot) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHeldKey);
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
}

void ScriptEngine::store_held(int slot, int stack_index) {
    const int absolute = lua_absindex(L, stack_index);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHeldKey);
    lua_pushvalue(L, absolute);
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
}

}  // namespace perfora
