// Creates the files an extraction knows to be new, at the cost of the file
// alone where the system allows it.
//
// Under Wine a Windows path is looked up without regard to case: for a name
// that is not there yet, Wine lists the whole folder to rule out another
// case of it, so the n-th new file of a folder costs a listing of n - 1
// entries, and a folder of 18,000 files costs minutes. The extraction's plan
// has already listed every existing folder once and knows that no name of
// any case stands where a new file goes; so under Wine a new file is
// created by its Unix path, which Wine takes as it is. Elsewhere, and where
// a name would not mean the same as a Unix path (trailing dots or spaces,
// characters Windows refuses), nothing is done here and the caller creates
// the file the ordinary way.
#pragma once
#include <windows.h>

#include <string>

#include "core/handles.h"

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

 private:
  // The Unix folder of the previous file, as Wine's "\??\unix" name.
  bool EnterFolder(const wchar_t* path, std::size_t folderLength);

  using UnixNameFn = char*(CDECL*)(const wchar_t*);
  using CreateFileFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, void* attributes, void* status, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, void*, ULONG);
  UnixNameFn unixName_ = nullptr;  // only under Wine
  CreateFileFn createFile_ = nullptr;
  std::wstring folder_;            // the Windows folder the prefix is for
  std::wstring prefix_;            // "\??\unix/..../" or empty when unusable
  std::wstring name_;              // the NT name being composed
};

}  // namespace kw
