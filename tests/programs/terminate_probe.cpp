// Linked as the installers are. First an exception thrown from a callback
// through the engine's folder walk and caught here: the unwinder has to pass
// the walk's frames in the link-time optimised code. Then one that escapes
// main, through the installers' terminate handler.
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "core/folder_walk.h"

int wmain() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  try {
    kw::ForEachMatch(std::wstring(system) + L"\\*.*",
                     [](const WIN32_FIND_DATAW&) { throw std::runtime_error("thrown from the visit"); });
    std::puts("the walk returned without the exception");
  } catch (const std::runtime_error& error) {
    std::printf("caught through the folder walk: %s\n", error.what());
  }
  std::fflush(stdout);
  throw std::runtime_error("the probe's exception");
}
