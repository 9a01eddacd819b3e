// A file held open without sharing, so that nobody can delete it.
#pragma once
#include <windows.h>

#include <string>

#include "core/handles.h"

namespace kwtest {

// Opened for reading without any sharing: nobody can delete the file while
// this lives. With `share` the holder lets others do that much (as a running
// program lets its image be renamed, FILE_SHARE_READ | FILE_SHARE_DELETE).
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path, DWORD share = 0)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  bool Held() const { return handle_.Valid(); }
  // Lets go of the file before this goes.
  void Release() { handle_.Reset(); }

 private:
  kw::UniqueHandle handle_;
};

}  // namespace kwtest
