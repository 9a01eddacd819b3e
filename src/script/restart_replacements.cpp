/*
 * Stages new copies of files that only a restart can replace, then hands them to the system's list
 * of moves pending for the next restart. The extraction calls the function from Staging for each
 * such file. That function writes the copy below StagingFolder and records the name and any folder
 * it had to create. Schedule registers one delayed move per name, then delayed removal of the
 * staging folders. Discard deletes the copies and the folders this object made, and empties both
 * lists.
 */
#include "script/restart_replacements.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/outcome.h"
#include "core/trace.h"

namespace kw {

namespace {

// Drops trailing '\' or '/' but never below three characters, so a drive root keeps its separator:
// "D:\Data\\" becomes "D:\Data", while "C:\" stays as it is.
std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// `folder` + "\" + `name`, for a folder that may be a drive root ("C:\").
std::wstring Below(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folders between `folder` and each name's file, deepest first, then
// `folder` itself: the order in which they are empty after the moves.
std::vector<std::wstring> FoldersToRemoveAfter(const std::wstring& folder, const std::vector<std::wstring>& names) {
  // A set, so a folder shared by several names appears once. Each folder's path is a prefix of its
  // subfolders' paths, so sorting by length puts deeper folders first. For names "a\b\x" and "a\y"
  // below S, the result is S\a\b, S\a, then S.
  std::set<std::wstring> below;
  for (const std::wstring& name : names)
    for (std::size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
      below.insert(folder + L"\\" + name.substr(0, at));
  std::vector<std::wstring> folders(below.begin(), below.end());
  std::sort(folders.begin(), folders.end(),
            [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  folders.push_back(folder);
  return folders;
}

}  // namespace

// itemPrefix_ is declared before destination_, so it is built from `destination` before the move
// empties it. "C:\App" gives the prefix "C:\App\" and destination_ "C:\App".
RestartReplacements::RestartReplacements(std::wstring destination)
    : itemPrefix_(destination + L"\\"), destination_(WithoutTrailingSeparators(std::move(destination))) {}

// "C:\App" gives "C:\App.restart"; "C:\" or "C:" gives "C:\restart.pending".
std::wstring RestartReplacements::StagingFolder() const {
  // Beside the destination, so on its volume: a move at restart cannot
  // cross volumes. A drive root has no "beside".
  if (!destination_.empty() && (destination_.back() == L'\\' || destination_.back() == L':'))
    return Below(destination_, L"restart.pending");
  return destination_ + L".restart";
}

StageAtRestartFn RestartReplacements::Staging() {
  // The function captures this object and writes to its lists, so it must not be called once the
  // object is gone.
  return [this](const std::wstring& path) -> std::wstring {
    if (path.size() <= itemPrefix_.size() || path.compare(0, itemPrefix_.size(), itemPrefix_) != 0) return {};
    const std::wstring name = path.substr(itemPrefix_.size());
    const std::wstring staging = StagingFolder();
    const std::wstring staged = staging + L"\\" + name;
    // The staging folder, then the folders of the name, outermost first.
    for (std::size_t end = staging.size();; end = staged.find(L'\\', end + 1)) {
      // `end` starts at the separator after the staging folder and then visits each later '\'. For
      // staging S and name "bin\x.dll" it makes S and S\bin, never the file itself. Folders that
      // already existed are not recorded, so Discard removes only what was made here.
      if (end == std::wstring::npos) break;
      const std::wstring folder = staged.substr(0, end);
      if (CreateDirectoryW(folder.c_str(), nullptr))
        madeFolders_.push_back(folder);
      else if (!IsFolder(folder)) {
        DebugTrace(L"Cannot make %s for the files a restart puts in place (%u)\r\n", folder.c_str(), GetLastError());
        return {};
      }
    }
    // Recorded only once every folder exists, so a name that failed here is neither scheduled nor
    // deleted.
    names_.push_back(name);
    return staged;
  };
}

void RestartReplacements::Discard() {
  const std::wstring staging = StagingFolder();
  for (const std::wstring& name : names_) DeleteFileW((staging + L"\\" + name).c_str());
  // Newest first, so a subfolder goes before the folder it was made in.
  for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
    RemoveDirectoryW(folder->c_str());
  names_.clear();
  madeFolders_.clear();
}

bool RestartReplacements::Schedule() {
  if (names_.empty()) return true;
  const std::wstring staging = StagingFolder();
  for (const std::wstring& name : names_) {
    const std::wstring staged = staging + L"\\" + name;
    const std::wstring target = Below(destination_, name);
    // On the first failure this returns false; moves registered before it stay registered.
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
      DebugTrace(L"Cannot schedule %s for %s at restart (%u)\r\n", staged.c_str(), target.c_str(), GetLastError());
      return false;
    }
    DebugTrace(L"%s replaces %s at restart\r\n", staged.c_str(), target.c_str());
  }
  // A delayed move with no target removes the folder at restart, deepest first so each is empty by
  // then; the results are not checked.
  for (const std::wstring& folder : FoldersToRemoveAfter(staging, names_))
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  NoteRestartRequired();
  return true;
}

}  // namespace kw
