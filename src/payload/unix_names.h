// Under Wine, the native name "\??\unix/<absolute Unix path>" of a Windows
// path whose last component is known to be new.
//
// Wine looks a Windows name up without regard to case: for a name that is
// not there yet it lists the whole folder to rule out another case of it,
// so the n-th new name of a folder costs a listing of n - 1 entries. A
// "\??\unix" name is taken as it is. Its folder is converted the Windows way
// (once per folder); only the last component goes as it is, so this serves
// only names the caller knows no entry of any case stands at, and leaves that
// Win32 would read otherwise (trailing dots or spaces, characters Windows
// refuses) to the ordinary way. Outside Wine nothing is converted.
#pragma once
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// `name` upper-cased as the system does: names that differ only in case,
// which Windows takes for one, get the same key.
std::wstring CaseKey(std::wstring_view name);

class UnixNames {
 public:
  UnixNames();
  UnixNames(const UnixNames&) = delete;
  UnixNames& operator=(const UnixNames&) = delete;

  // True under Wine.
  bool Available() const { return unixName_ != nullptr; }
  // The "\??\unix/..." name of `path` (a full Windows path whose folder
  // exists), valid until the next call; null when it does not apply.
  const UNICODE_STRING* Of(const wchar_t* path);

 private:
  bool EnterFolder(const wchar_t* path, std::size_t folderLength);

  using UnixNameFn = char*(CDECL*)(const wchar_t*);
  UnixNameFn unixName_ = nullptr;  // only under Wine
  std::wstring folder_;            // the Windows folder the prefix is for
  std::wstring prefix_;            // "\??\unix/..../" or empty when unusable
  std::wstring name_;              // the name being composed
  UNICODE_STRING ntName_{};
};

}  // namespace kw
