#include "script/script_engine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "script/script_values.h"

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
char kHaltKey;         // the error value of a halt
char kHaltedKey;       // the engine's flag that the running script was halted

struct HaltRequest {};

// Whether a halt is unwinding the running script. Once set it stays set until the run ends, so
// that nothing the script does on the way out (a pcall, a coroutine, a closing handler) turns
// the halt back into a run that goes on.
bool& halted(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHaltedKey);
    bool* flag = static_cast<bool*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *flag;
}

[[noreturn]] void raise_halt(lua_State* L) {
    lua_pushlightuserdata(L, &kHaltKey);
    lua_error(L);
    std::abort();  // lua_error does not return
}

// The names from Lua's base library that scripts keep. Loading other files (dofile,
// loadfile, require) and the debug, io, os and package libraries stay out of reach.
constexpr const char* kBaseNames[] = {
    "assert",   "error",    "ipairs", "next",   "pairs",    "pcall",        "print",
    "rawequal", "rawget",   "rawlen", "rawset", "select",   "setmetatable", "getmetatable",
    "tonumber", "tostring", "type",   "xpcall", "_VERSION",
};
constexpr const char* kLibraryNames[] = {"string", "math", "table", "utf8", "coroutine"};

// Runs a host routine, getter or setter: its errors become script errors raised where the
// script called it, and a halt request unwinds the script. A halted script reaches the host no
// more: whatever code of it still runs while the halt unwinds (an xpcall handler, a closing
// handler) is halted again at its first host call.
template <typename Body>
int guarded(lua_State* L, Body body) {
    if (halted(L)) raise_halt(L);
    bool failed = false;
    bool halt_requested = false;
    int results = 0;
    {
        std::string message;
        try {
            results = body();
        } catch (const HaltRequest&) {
            halt_requested = true;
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
    if (halt_requested) {
        halted(L) = true;
        raise_halt(L);
    }
    if (failed) return lua_error(L);
    return results;
}

// pcall, xpcall, coroutine.resume and coroutine.close hand an error back to the script as a
// value. For a halt they must not: these wrappers call the library's own function (upvalue 1)
// and raise the halt again when it was halted inside. The continuation keeps a coroutine able
// to yield through them as through the plain library functions.
int after_catching(lua_State* L, int, lua_KContext) {
    if (halted(L)) raise_halt(L);
    return lua_gettop(L);
}

int halt_passing_catch(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, after_catching);
    return after_catching(L, LUA_OK, 0);
}

// Replaces the function `name` of the table at `table` by its halt-passing wrapper.
void pass_halts_through(lua_State* L, int table, const char* name) {
    table = lua_absindex(L, table);
    lua_getfield(L, table, name);
    lua_pushcclosure(L, halt_passing_catch, 1);
    lua_setfield(L, table, name);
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

// __index of a script's environment and of a library table: properties first, then the base.
int environment_index(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) {
        return guarded(L, [&] {
            lua_settop(L, 0);
            ScriptCall call(L);
            (*property->getter)(call);
            return call.results() > 0 ? 1 : (lua_pushnil(L), 1);
        });
    }
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

int environment_newindex(lua_State* L) {
    if (PropertyRoutines* property = property_named(L, 2)) {
        return guarded(L, [&] {
            lua_remove(L, 1);
            lua_remove(L, 1);
            ScriptCall call(L);
            (*property->setter)(call);
            return 0;
        });
    }
    lua_rawset(L, 1);
    return 0;
}

// Scripts may build code from text, but never load compiled chunks from a string.
int text_only_load(lua_State* L) {
    size_t length = 0;
    const char* chunk = luaL_checklstring(L, 1, &length);
    const char* name = luaL_optstring(L, 2, "=(load)");
    if (luaL_loadbufferx(L, chunk, length, name, "t") != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (!lua_isnone(L, 4)) {
        lua_pushvalue(L, 4);
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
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

void ScriptCall::result_text(std::string_view text) {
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
    L = luaL_newstate();
    if (!L) throw ScriptError("not enough memory for the script engine");
    open_libraries();
    create_environment_base();
}

ScriptEngine::~ScriptEngine() {
    if (L) lua_close(L);
}

void ScriptEngine::open_libraries() {
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 1);
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 1);
    lua_settop(L, 0);
}

void ScriptEngine::create_environment_base() {
    lua_newtable(L);  // the base
    lua_pushglobaltable(L);
    for (const char* name : kBaseNames) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    for (const char* name : kLibraryNames) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    pass_halts_through(L, -2, "pcall");
    pass_halts_through(L, -2, "xpcall");
    // The scripts' own coroutine table, so the wrappers do not reach the library's.
    lua_newtable(L);
    lua_getfield(L, -2, "coroutine");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -5);
    }
    lua_pop(L, 1);
    pass_halts_through(L, -1, "resume");
    pass_halts_through(L, -1, "close");
    lua_setfield(L, -3, "coroutine");
    // Of the os library only the clock and the calendar: no programs, files or environment.
    lua_newtable(L);
    lua_getfield(L, -2, "os");
    for (const char* name : {"clock", "date", "difftime", "time"}) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
    lua_setfield(L, -3, "os");
    lua_pop(L, 1);  // the global table
    lua_pushcfunction(L, text_only_load);
    lua_setfield(L, -2, "load");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBaseKey);

    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPropertiesKey);

    lua_newtable(L);  // the metatable of every environment and library table
    lua_pushcfunction(L, environment_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, environment_newindex);
    lua_setfield(L, -2, "__newindex");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);

    lua_createtable(L, 16, 0);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHeldKey);

    lua_pushlightuserdata(L, &halted_);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHaltedKey);
}

namespace {

// The library's table in the base, created on first use.
void push_library_table(lua_State* L, const std::string& library) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey);
    lua_getfield(L, -1, library.c_str());
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, library.c_str());
    }
    lua_remove(L, -2);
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
    if (luaL_loadfilex(L, path.c_str(), "bt") != LUA_OK) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        lua_pop(L, 1);
        throw ScriptError(message);
    }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kChunkKey);
    loaded_ = true;
}

void ScriptEngine::run() {
    if (!loaded_) return;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kChunkKey);
    // A fresh environment for every run: a script's own variables do not outlive the run; what
    // must carry over from line to line lives in Global1 to Global9.
    lua_newtable(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
    lua_setmetatable(L, -2);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    running_ = true;
    halted_ = false;
    const int status = lua_pcall(L, 0, 0, 0);
    running_ = false;
    const bool was_halted = halted_;
    halted_ = false;
    if (status == LUA_OK) return;
    // Judged by the flag, not by the error value: a closing handler may have raised an error of
    // its own over the halt on the way out.
    if (was_halted || lua_touserdata(L, -1) == &kHaltKey) {
        lua_pop(L, 1);
        return;
    }
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "script error";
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
