/* Several compiled scripts as one chunk, the way luac combines its inputs:
   a main function that calls each script's function in order. Written in C
   because it reaches into the Lua core's function prototypes. */
#include "packer/chunk_combine.h"

#include "lobject.h"
#include "lstate.h"
#include "lundump.h"

static const char kCallOne[] = "(function()end)();";

static const char* RepeatCalls(lua_State* L, void* data, size_t* size) {
  int* remaining = (int*)data;
  (void)L;
  if ((*remaining)-- > 0) {
    *size = sizeof(kCallOne) - 1;
    return kCallOne;
  }
  *size = 0;
  return NULL;
}

#define PROTO_AT(L, i) getproto((L)->top + (i))

int kwpack_dump_combined(lua_State* L, int count, lua_Writer writer, void* data) {
  const Proto* combined;
  if (count == 1) {
    combined = PROTO_AT(L, -1);
  } else {
    int calls = count;
    int i;
    Proto* main;
    /* luac's own name for the main function, so the chunk is luac's byte for byte. */
    if (lua_load(L, RepeatCalls, &calls, "=(luac)", NULL) != LUA_OK) return 1;
    main = PROTO_AT(L, -1);
    for (i = 0; i < count; i++) {
      main->p[i] = PROTO_AT(L, i - count - 1);
      if (main->p[i]->sizeupvalues > 0) main->p[i]->upvalues[0].instack = 0;
    }
    main->sizelineinfo = 0;
    combined = main;
  }
  return luaU_dump(L, combined, writer, data, 0);
}
