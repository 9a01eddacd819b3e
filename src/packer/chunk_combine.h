/* The chunk luac writes of the scripts on the Lua stack's top (count loaded
   functions, first script lowest): one function, or a main function that runs
   each in order. Returns the writer's error, 0 on success. */
#pragma once
#include "lua.h"

#ifdef __cplusplus
extern "C" {
#endif

int kwpack_dump_combined(lua_State* L, int count, lua_Writer writer, void* data);

#ifdef __cplusplus
}
#endif
