#include "script/script_sandbox.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "script/pattern_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace perfora {
namespace {

// Registry keys: the addresses of these are unique.
char kProtectedKey;        // proxy -> true, for every read-only proxy
char kLoadEnvironmentKey;  // the environment `load` gives its chunks

// The names from Lua's base library that scripts keep as they are.
constexpr const char* kPlainBaseNames[] = {
    "assert", "error",  "ipairs",   "next",     "pairs", "print",        "rawequal",
    "rawget", "rawlen", "select",   "tonumber", "type",  "getmetatable", "tostring",
    "_VERSION",
};
// Of the os library only the clock and the calendar: no programs, files or environment.
constexpr const char* kOsNames[] = {"clock", "date", "difftime", "time"};

bool is_protected(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    index = lua_absindex(L, index);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kProtectedKey);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return result;
}

// Calls the library's own function (upvalue 1) with the arguments as they are.
int call_original(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int protected_rawset(lua_State* L) {
    if (is_protected(L, 1)) return luaL_error(L, "rawset: library tables are read-only");
    return call_original(L);
}

int setmetatable_without_finalizer(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "setmetatable: scripts cannot set a __gc finalizer");
    }
    return call_original(L);
}

// Scripts may build code from text, never load compiled chunks, and the code they build sees
// what they see.
int text_only_load(lua_State* L) {
    size_t length = 0;
    const char* chunk = luaL_checklstring(L, 1, &length);
    const char* name = luaL_optstring(L, 2, "=(load)");
    if (luaL_loadbufferx(L, chunk, length, name, "t") != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (lua_isnone(L, 4)) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kLoadEnvironmentKey);
    } else {
        lua_pushvalue(L, 4);
    }
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    return 1;
}

// The memory in use is the script's to know; stopping or forcing the collector is not.
int count_only_collectgarbage(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") != 0) {
        return luaL_error(L, "collectgarbage: scripts may only ask for \"count\"");
    }
    const int kilobytes = lua_gc(L, LUA_GCCOUNT);
    const int bytes = lua_gc(L, LUA_GCCOUNTB);
    lua_pushnumber(L, static_cast<lua_Number>(kilobytes) + static_cast<lua_Number>(bytes) / 1024);
    return 1;
}

// The body of every script coroutine: the function (upvalue 1) in a protected call, its error
// raised again as it was.
int body_continuation(lua_State* L, int status, lua_KContext) {
    if (status != LUA_OK && status != LUA_YIELD) return lua_error(L);
    return lua_gettop(L);
}

int protected_body(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, 0, body_continuation);
    return body_continuation(L, status, 0);
}

// coroutine.create and coroutine.wrap (upvalue 1) on the protected body.
int create_protected(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, protected_body, 1);
    lua_replace(L, 1);
    return call_original(L);
}

// pairs() over a proxy walks the table behind it (upvalue 1) without handing it out.
int next_behind_proxy(lua_State* L) {
    lua_settop(L, 2);
    if (lua_next(L, lua_upvalueindex(1)) != 0) return 2;
    lua_pushnil(L);
    return 1;
}

int pairs_behind_proxy(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, next_behind_proxy, 1);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// Replaces the function `name` of the table at `table` by `wrapper`, which gets the function as
// upvalue 1 and the `extra` values pushed last (popped) as the upvalues after it.
void wrap_function(lua_State* L, int table, const char* name, lua_CFunction wrapper,
                   int extra = 0) {
    table = lua_absindex(L, table);
    lua_getfield(L, table, name);
    lua_insert(L, -1 - extra);
    lua_pushcclosure(L, wrapper, 1 + extra);
    lua_setfield(L, table, name);
}

// Pushes a copy of the table at `table`, so that wrappers put in it leave the library's alone.
void push_copy(lua_State* L, int table) {
    table = lua_absindex(L, table);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -4);
    }
}

// string.find, match, gmatch and gsub (upvalue 1), asked first whether the C matcher's work is
// bounded (pattern_budget.h): the count hook does not run inside C code, so a call the budget
// refuses would hold the window beyond the time limit and Reset. Refusing is the simple, sound
// choice: the bound is checked on the arguments at hand, never on a guess of what the call will
// do, and a refused call ends with the reason where the script made it. Upvalue 2 names the
// function, upvalue 3 is true where a leading '^' anchors.
int bounded_pattern_call(lua_State* L) {
    const auto is_text = [L](int index) {
        const int type = lua_type(L, index);
        return type == LUA_TSTRING || type == LUA_TNUMBER;
    };
    // Arguments the library refuses are the library's to refuse, with its own message.
    if (!is_text(1) || !is_text(2)) return call_original(L);
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    const bool anchorable = lua_toboolean(L, lua_upvalueindex(3)) != 0;
    const bool gsub = std::strcmp(name, "string.gsub") == 0;
    size_t subject_length = 0;
    size_t pattern_length = 0;
    const char* subject = lua_tolstring(L, 1, &subject_length);
    const char* pattern = lua_tolstring(L, 2, &pattern_length);
    std::string_view from(subject, subject_length);
    if (!gsub) {
        // Where the call starts, as the library reads its init; a bad one gives the whole
        // subject, which bounds the work from above.
        int is_number = 0;
        const lua_Integer init = lua_tointegerx(L, 3, &is_number);
        const auto length = static_cast<lua_Integer>(subject_length);
        lua_Integer first = 1;
        if (is_number && init > 0) first = init;
        if (is_number && init < 0 && init >= -length) first = length + init + 1;
        from.remove_prefix(static_cast<std::size_t>(std::min(first - 1, length)));
    }
    const bool plain = std::strcmp(name, "string.find") == 0 && lua_toboolean(L, 4) != 0;
    const double steps =
        pattern_steps(from, std::string_view(pattern, pattern_length), anchorable, plain);
    if (steps > PatternBudget::kSteps) {
        luaL_where(L, 2);
        lua_pushfstring(L,
                        "%s: pattern too complex for a subject of %I characters (up to %f "
                        "matching steps; a call may take %f)",
                        name, static_cast<lua_Integer>(from.size()), steps, PatternBudget::kSteps);
        lua_concat(L, 2);
        return lua_error(L);
    }
    return call_original(L);
}

// Sets base[name] to a read-only proxy of the table on top, which is popped.
void add_proxy(lua_State* L, int base, const char* name) {
    base = lua_absindex(L, base);
    push_read_only_proxy(L, -1);
    lua_setfield(L, base, name);
    lua_pop(L, 1);
}

}  // namespace

void protect_metatable(lua_State* L, int metatable) {
    metatable = lua_absindex(L, metatable);
    lua_pushboolean(L, 0);
    lua_setfield(L, metatable, "__metatable");
}

int refuse_library_change(lua_State* L) {
    return luaL_error(L, "library tables are read-only");
}

void push_read_only_proxy(lua_State* L, int table, lua_CFunction index, lua_CFunction newindex) {
    table = lua_absindex(L, table);
    lua_newtable(L);
    lua_createtable(L, 0, 4);
    lua_pushvalue(L, table);
    if (index) lua_pushcclosure(L, index, 1);
    lua_setfield(L, -2, "__index");
    if (newindex) {
        lua_pushvalue(L, table);
        lua_pushcclosure(L, newindex, 1);
    } else {
        lua_pushcfunction(L, refuse_library_change);
    }
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, table);
    lua_pushcclosure(L, pairs_behind_proxy, 1);
    lua_setfield(L, -2, "__pairs");
    protect_metatable(L, -1);
    lua_setmetatable(L, -2);

    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kProtectedKey) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kProtectedKey);
    }
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void set_load_environment(lua_State* L, int environment) {
    lua_pushvalue(L, environment);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLoadEnvironmentKey);
}

void push_sandbox_base(lua_State* L, lua_CFunction pass_halts, lua_CFunction pass_halts_xpcall) {
    // The libraries are opened into the registry only; the real global table holds the base
    // library for copying from here and is reachable from no script.
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    const int globals = lua_gettop(L);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 0);
    const int string = lua_gettop(L);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 0);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 0);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 0);
    luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 0);
    const int coroutine = lua_gettop(L);
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
    const int os = lua_gettop(L);

    lua_newtable(L);
    const int base = lua_gettop(L);
    for (const char* name : kPlainBaseNames) {
        lua_getfield(L, globals, name);
        lua_setfield(L, base, name);
    }
    lua_getfield(L, globals, "pcall");
    lua_pushcclosure(L, pass_halts, 1);
    lua_setfield(L, base, "pcall");
    lua_getfield(L, globals, "xpcall");
    lua_pushcclosure(L, pass_halts_xpcall, 1);
    lua_setfield(L, base, "xpcall");
    lua_getfield(L, globals, "rawset");
    lua_pushcclosure(L, protected_rawset, 1);
    lua_setfield(L, base, "rawset");
    lua_getfield(L, globals, "setmetatable");
    lua_pushcclosure(L, setmetatable_without_finalizer, 1);
    lua_setfield(L, base, "setmetatable");
    lua_pushcfunction(L, text_only_load);
    lua_setfield(L, base, "load");
    lua_pushcfunction(L, count_only_collectgarbage);
    lua_setfield(L, base, "collectgarbage");

    push_copy(L, string);
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        lua_pushfstring(L, "string.%s", name);
        lua_pushboolean(L, std::strcmp(name, "gmatch") != 0);
        wrap_function(L, -3, name, bounded_pattern_call, 2);
    }
    push_read_only_proxy(L, -1);
    lua_setfield(L, base, "string");
    // Strings index the library through the proxy too, and their metatable is out of reach.
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_getfield(L, base, "string");
    lua_setfield(L, -2, "__index");
    protect_metatable(L, -1);
    lua_pop(L, 3);

    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    for (const char* name : {LUA_MATHLIBNAME, LUA_TABLIBNAME, LUA_UTF8LIBNAME}) {
        lua_getfield(L, -1, name);
        add_proxy(L, base, name);
    }
    lua_pop(L, 1);

    // The scripts' own coroutine table, so that the wrappers do not change the library's.
    push_copy(L, coroutine);
    wrap_function(L, -1, "resume", pass_halts);
    wrap_function(L, -1, "close", pass_halts);
    wrap_function(L, -1, "create", create_protected);
    wrap_function(L, -1, "wrap", create_protected);
    add_proxy(L, base, LUA_COLIBNAME);

    lua_newtable(L);
    for (const char* name : kOsNames) {
        lua_getfield(L, os, name);
        lua_setfield(L, -2, name);
    }
    add_proxy(L, base, LUA_OSLIBNAME);

    lua_replace(L, globals);
    lua_settop(L, globals);
}

}  // namespace perfora
