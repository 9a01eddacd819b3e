// Helpers shared by the payload tests: fixtures made at build time, archive
// extraction into fresh folders, file inspection.
#pragma once
#include <windows.h>

#include <7zTypes.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "payload/extract.h"

namespace kwtest {

// Folder of the archives and tree made by make_fixtures.py.
std::wstring FixtureFolder();

// Extracts bytes held in memory (a standard archive) into `destination`.
SRes ExtractBytes(const std::string& archive, const std::wstring& destination,
                  const kw::ExtractProgressFn& progress = nullptr, const kw::CreateErrorFn& onCreateError = nullptr);
// Opens bytes held in memory, returning the open result and the item count.
SRes OpenBytes(const std::string& archive, UInt32* itemCount = nullptr);

// Relative paths of everything below `root` ('\'-separated, folders end in '\'), sorted.
std::vector<std::wstring> ListTree(const std::wstring& root);
DWORD Attributes(const std::wstring& path);
ULONGLONG ModifiedTime(const std::wstring& path);  // FILETIME as one number

// A stream whose reads of bytes from `from` up to `to` wait until `open()`
// says true (asked every few milliseconds), for ten seconds at most: a
// decode held there while the test watches what happens before it.
// WaitedOut() tells whether a read gave up waiting.
class GatedStream {
 public:
  GatedStream(ISeekInStreamPtr base, UInt64 from, UInt64 to, std::function<bool()> open);
  ISeekInStreamPtr Stream() const { return &port_.vt; }
  bool WaitedOut() const { return waitedOut_; }

 private:
  static SRes Read(ISeekInStreamPtr stream, void* buffer, size_t* size);
  static SRes Seek(ISeekInStreamPtr stream, Int64* offset, ESzSeek origin);

  struct Port {
    ISeekInStream vt;
    GatedStream* self;
  };
  static GatedStream& Of(ISeekInStreamPtr stream) { return *reinterpret_cast<const Port*>(stream)->self; }

  Port port_;
  ISeekInStreamPtr base_;
  UInt64 from_, to_;
  std::function<bool()> open_;
  Int64 position_ = 0;
  std::atomic<bool> opened_{false};
  std::atomic<bool> waitedOut_{false};
};

}  // namespace kwtest
