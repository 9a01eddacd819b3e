#include "payload/new_files.h"

#include <winternl.h>

namespace kw {

NewFiles::NewFiles() { createFile_ = ModuleProc<CreateFileFn>(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile"); }

UniqueHandle NewFiles::CreateNew(const wchar_t* path, ACCESS_MASK access, ULONG share, ULONG options) {
  if (!createFile_) return UniqueHandle();
  const UNICODE_STRING* ntName = unixNames_.Of(path);
  if (!ntName) return UniqueHandle();
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, const_cast<UNICODE_STRING*>(ntName), OBJ_CASE_INSENSITIVE, nullptr,
                             nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE created = nullptr;
  // SYNCHRONIZE with FILE_SYNCHRONOUS_IO_NONALERT gives a handle for ordinary synchronous reads
  // and writes; a negative NTSTATUS is a failure and yields an empty handle.
  const NTSTATUS result = createFile_(&created, access | SYNCHRONIZE, &attributes, &status, nullptr,
                                      FILE_ATTRIBUTE_NORMAL, share, FILE_CREATE,
                                      options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return UniqueHandle(result >= 0 ? created : nullptr);
}

UniqueHandle NewFiles::Create(const wchar_t* path) {
  // What CreateFileW(GENERIC_WRITE, FILE_SHARE_READ, ..., FILE_ATTRIBUTE_NORMAL)
  // asks for, except that an existing file is never opened.
  return CreateNew(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE);
}

bool NewFiles::CreateFolder(const wchar_t* path) {
  // What CreateDirectoryW asks for.
  return CreateNew(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_DIRECTORY_FILE).Valid();
}

}  // namespace kw
