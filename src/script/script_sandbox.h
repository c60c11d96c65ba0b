#pragma once

struct lua_State;

namespace perfora {

// What the scripts' globals fall back on, built from an allow-list: a machine format's scripts
// are other people's code running inside the program that drives a machine tool.
//  - Of Lua's base library the plain functions; `load` takes text only and gives the chunk the
//    running script's environment; collectgarbage answers "count" only; setmetatable refuses
//    finalizers (__gc runs outside any run and with no hook to stop it); rawset refuses the
//    library tables. No dofile, loadfile, require, package, debug or io.
//  - string, math, table, utf8 and coroutine, and of os only clock, date, difftime and time,
//    each behind a read-only proxy whose metatable is protected, so that nothing a script does
//    outlives its run. The strings' own metatable is protected too and reaches the string
//    library only through its proxy.
// The catching functions pcall, coroutine.resume and coroutine.close are wrapped by
// `pass_halts`, xpcall by `pass_halts_xpcall`; each gets the library's own function as
// upvalue 1. Coroutines run their body inside a protected call that raises its error again:
// that is where Lua lets hooks run again after an error raised by one, so that the closing
// handlers of a coroutine the count hook stopped are bounded by the hook too.
// Pushes the base table.
void push_sandbox_base(lua_State* L, int (*pass_halts)(lua_State*),
                       int (*pass_halts_xpcall)(lua_State*));

// Pushes a read-only proxy of the table at `table`. Reading goes to the table through `index`
// when given (a C function whose upvalue 1 is the table), else straight to it; writing goes to
// `newindex` when given, else raises. pairs() walks the table; getmetatable() gives false.
void push_read_only_proxy(lua_State* L, int table, int (*index)(lua_State*) = nullptr,
                          int (*newindex)(lua_State*) = nullptr);

// Sets the protecting field of the metatable at `metatable`: getmetatable() then answers false
// and setmetatable() refuses the table.
void protect_metatable(lua_State* L, int metatable);

// Raises the error of a write to a library table (for a proxy's own __newindex).
int refuse_library_change(lua_State* L);

// Makes the table at `environment` the one that `load` gives its chunks: the environment of
// the run that is starting.
void set_load_environment(lua_State* L, int environment);

}  // namespace perfora
