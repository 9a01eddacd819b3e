/*
 * Loads libraries by full path or by restricted search, so the DLL that gets loaded does not
 * depend on the installer's folder or the current directory. SearchFlagsSupported probes kernel32
 * once for SetDefaultDllDirectories, and every loader here branches on that cached answer: with
 * it, loads pass the LOAD_LIBRARY_SEARCH flags; without it, they build a full path themselves or
 * use LOAD_WITH_ALTERED_SEARCH_PATH. The folder helpers share one fixed-buffer query that returns
 * an empty string on failure, and callers treat empty as a failed load.
 */
#include "core/system_dll.h"

#include <string>
#include <string_view>

namespace kw {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
// Older SDK headers lack these constants; the guards keep any definition the headers already give.
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif

// Windows 7 without the KB2533623 update lacks the search flags.
bool SearchFlagsSupported() {
  // A function-local static is initialised once, even when first calls race; the export's presence
  // is taken as support for the flags.
  static const bool supported =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
  return supported;
}

std::wstring FolderOf(UINT(WINAPI* query)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH];
  const UINT length = query(folder, MAX_PATH);
  // Zero means the query failed; MAX_PATH or more means the buffer was too small and the value is
  // the size needed, so both give "" rather than a cut path.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length);
}

}  // namespace

void RestrictDllSearchToSystem() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  // Without the export, only SetDllDirectoryW below narrows the search.
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Also drops the current directory from the search on systems without the
  // flags above.
  SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
  // Without the flags, the name is joined to the system folder so LoadLibraryW gets a full path
  // and searches nowhere else.
  if (SearchFlagsSupported()) return LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::wstring path = SystemFolder();
  if (path.empty()) return nullptr;
  path += L'\\';
  path += fileName;
  return LoadLibraryW(path.c_str());
}

HMODULE LoadLibraryByNameOrPath(const wchar_t* nameOrPath) {
  if (!nameOrPath || !*nameOrPath) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::wstring_view name(nameOrPath);
  // No separator means a bare name: "foo.dll" goes to the search path, while "sub\foo.dll" or
  // "./foo.dll" is made full below.
  if (name.find_first_of(L"\\/") == std::wstring_view::npos) return LoadLibraryW(nameOrPath);
  // The search flags below take only fully qualified paths.
  const DWORD units = GetFullPathNameW(nameOrPath, 0, nullptr, nullptr);
  if (units == 0) return nullptr;
  std::wstring full(units, L'\0');
  const DWORD length = GetFullPathNameW(nameOrPath, units, full.data(), nullptr);
  // The first call gave the size with its terminator and this one gives the length without it, so
  // a length not below units means the path changed between the calls.
  if (length == 0 || length >= units) return nullptr;
  full.resize(length);
  if (SearchFlagsSupported())
    return LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  return LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::wstring ModuleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means it was cut, so the buffer doubles (260, 520, 1040,
    // ...) until the path fits.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // Growth stops at 32768 characters, so a path that never fits cannot loop forever.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

const UniqueModule& Shell32() {
  static const UniqueModule& module = *new UniqueModule(LoadSystemLibrary(L"shell32.dll"));
  return module;
}

const UniqueModule& Shlwapi() {
  static const UniqueModule& module = *new UniqueModule(LoadSystemLibrary(L"shlwapi.dll"));
  return module;
}

HMODULE LoadLibraryBesideExecutable(const wchar_t* fileName) {
  std::wstring path = ExecutablePath();
  const std::size_t slash = path.find_last_of(L'\\');
  // A path with no backslash gives no folder, so nothing loads.
  if (slash == std::wstring::npos) return nullptr;
  path.resize(slash + 1);
  path += fileName;
  return LoadLibraryByNameOrPath(path.c_str());
}

std::wstring SystemFolder() { return FolderOf(&GetSystemDirectoryW); }

std::wstring WindowsFolder() { return FolderOf(&GetSystemWindowsDirectoryW); }

std::wstring SystemProgramIfBare(const std::wstring& program) {
  // A slash, backslash or colon (a drive, as in "D:x.exe") counts as a folder and returns the text
  // unchanged; "" stays "".
  if (program.empty() || program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  const std::wstring folder = SystemFolder();
  return folder.empty() ? std::wstring() : folder + L"\\" + program;
}

}  // namespace kw
