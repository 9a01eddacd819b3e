// Creates the files and folders an extraction knows to be new, at the cost
// of the name alone where the system allows it.
//
// Under Wine a new name costs a listing of its whole folder (see
// unix_names.h); a folder of 18,000 files costs minutes. The extraction's
// plan has already listed every existing folder once and knows that no name
// of any case stands where a new file goes, and the undo record's aside
// folder is fresh; so under Wine these are created by their Unix paths.
// Elsewhere, and where a name would not mean the same as a Unix path,
// nothing is done here and the caller creates the file the ordinary way.
#pragma once
#include <windows.h>

#include "core/handles.h"
#include "payload/unix_names.h"

namespace kw {

class NewFiles {
 public:
  NewFiles();
  NewFiles(const NewFiles&) = delete;
  NewFiles& operator=(const NewFiles&) = delete;

  // Creates `path` (a full Windows path) for writing, shared for reading,
  // failing when anything stands there already. An empty handle when this
  // way does not apply or fails: the caller then creates the file itself,
  // and sees its own error.
  UniqueHandle Create(const wchar_t* path);
  // Creates the folder `path`; false when this way does not apply or fails
  // (the caller then tries CreateDirectoryW).
  bool CreateFolder(const wchar_t* path);

 private:
  UniqueHandle CreateNew(const wchar_t* path, ACCESS_MASK access, ULONG share, ULONG options);

  using CreateFileFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, void* attributes, void* status, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, void*, ULONG);
  CreateFileFn createFile_ = nullptr;
  UnixNames unixNames_;
};

}  // namespace kw
