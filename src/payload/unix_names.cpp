#include "payload/unix_names.h"

#include <climits>
#include <cwchar>
#include <string_view>

#include "core/handles.h"

namespace kw {

namespace {

// Wine's code page of Unix file names (its CP_UNIXCP).
constexpr UINT kUnixFileNameCodePage = 65010;

// Win32 drops trailing dots and spaces from a name and refuses these
// characters; a Unix path would keep or take them as they are.
bool MeansTheSameAsUnixName(std::wstring_view leaf) {
  if (leaf.empty() || leaf.back() == L'.' || leaf.back() == L' ') return false;
  for (wchar_t c : leaf)
    if (c < 0x20 || std::wcschr(L"<>:\"|?*/\\", c)) return false;
  return true;
}

}  // namespace

std::wstring CaseKey(std::wstring_view name) {
  std::wstring key(name);
  if (!key.empty()) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

UnixNames::UnixNames() {
  // Wine's kernel32 exports it, Windows' does not; kernel32 is always loaded.
  unixName_ = ModuleProc<UnixNameFn>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
}

bool UnixNames::EnterFolder(const wchar_t* path, std::size_t folderLength) {
  if (folder_.size() == folderLength && folder_.compare(0, folderLength, path, folderLength) == 0)
    return !prefix_.empty();
  // With its '\': "C:" alone would mean the current folder of drive C.
  folder_.assign(path, folderLength);
  prefix_.clear();
  char* unixFolder = unixName_(folder_.c_str());
  if (!unixFolder) return false;
  const int units = MultiByteToWideChar(kUnixFileNameCodePage, 0, unixFolder, -1, nullptr, 0);
  if (units > 1) {
    std::wstring converted(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(kUnixFileNameCodePage, 0, unixFolder, -1, converted.data(), units);
    converted.resize(static_cast<std::size_t>(units) - 1);
    while (!converted.empty() && converted.back() == L'/') converted.pop_back();
    if (!converted.empty() && converted.front() == L'/') prefix_ = L"\\??\\unix" + converted + L"/";
  }
  HeapFree(GetProcessHeap(), 0, unixFolder);
  return !prefix_.empty();
}

const UNICODE_STRING* UnixNames::Of(const wchar_t* path) {
  if (!unixName_) return nullptr;
  const wchar_t* separator = std::wcsrchr(path, L'\\');
  if (!separator || !MeansTheSameAsUnixName(separator + 1)) return nullptr;
  if (!EnterFolder(path, static_cast<std::size_t>(separator + 1 - path))) return nullptr;
  name_.assign(prefix_).append(separator + 1);
  if (name_.size() >= USHRT_MAX / sizeof(wchar_t)) return nullptr;
  ntName_.Buffer = name_.data();
  ntName_.Length = static_cast<USHORT>(name_.size() * sizeof(wchar_t));
  ntName_.MaximumLength = ntName_.Length;
  return &ntName_;
}

}  // namespace kw
