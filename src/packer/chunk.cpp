#include "packer/chunk.h"

#include <windows.h>

#include <memory>

#include "core/encoding.h"
#include "lauxlib.h"
#include "lua.h"
#include "packer/chunk_combine.h"
#include "packer/folder.h"
#include "packer/pack_error.h"

namespace kwpack {

namespace {

int Append(lua_State*, const void* bytes, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

}  // namespace

std::string CompileChunk(const std::vector<std::wstring>& paths) {
  if (paths.empty()) Fail(L"No script file given");
  std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
  if (!state) Fail(L"Out of memory compiling " + paths.front());
  lua_State* L = state.get();
  if (!lua_checkstack(L, static_cast<int>(paths.size()) + 2)) Fail(L"Too many script files");
  for (const std::wstring& path : paths) {
    const std::string source = ReadWholeFile(path, L"Script");
    // The chunk keeps its line information under the script's file name, so
    // that a run-time error on the customer's machine reads
    // "INSTSCRIPT.lua:12: ..." (the name luac gives a file compiled in its folder).
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::string name = "@" + kw::WideToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
    if (luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), "t") != LUA_OK) {
      const char* message = lua_tostring(L, -1);
      Fail(L"Script " + path + L" does not compile: " + kw::Utf8ToWide(message ? message : "the error is not a text"));
    }
  }
  std::string chunk;
  if (kwpack_dump_combined(L, static_cast<int>(paths.size()), Append, &chunk) != 0)
    Fail(L"Cannot compile " + paths.front());
  return chunk;
}

}  // namespace kwpack
