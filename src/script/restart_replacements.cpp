#include "script/restart_replacements.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/folder_walk.h"
#include "core/outcome.h"
#include "core/trace.h"

namespace kw {

namespace {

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

// Removes every empty folder below `folder` (deepest first); folders that
// still hold a file stay.
void RemoveEmptyFoldersBelow(const std::wstring& folder) {
  ForEachMatch(folder + L"\\*", [&folder](const WIN32_FIND_DATAW& entry) {
    if (!IsDirectory(entry) || IsReparsePoint(entry)) return;
    const std::wstring child = folder + L"\\" + entry.cFileName;
    RemoveEmptyFoldersBelow(child);
    RemoveDirectoryW(child.c_str());
  });
}

// The folders between `folder` and each name's file, deepest first, then
// `folder` itself: the order in which they are empty after the moves.
std::vector<std::wstring> FoldersToRemoveAfter(const std::wstring& folder, const std::vector<std::wstring>& names) {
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

RestartReplacements::RestartReplacements(std::wstring destination, std::wstring productKey)
    : itemPrefix_(destination + L"\\"),
      destination_(WithoutTrailingSeparators(std::move(destination))),
      productKey_(std::move(productKey)) {}

std::wstring RestartReplacements::StagingFolder() const {
  // Beside the destination, so on its volume: a move at restart cannot
  // cross volumes. A drive root has no "beside".
  if (!destination_.empty() && (destination_.back() == L'\\' || destination_.back() == L':'))
    return Below(destination_, L"restart.pending");
  return destination_ + L".restart";
}

CreateErrorFn RestartReplacements::Answering(CreateErrorFn scriptAnswer) {
  return [this, scriptAnswer = std::move(scriptAnswer)](const std::wstring& path, std::uint32_t error) {
    const std::int32_t answer = scriptAnswer(path, error);
    if (answer != kCreateAtRestart) return answer;
    if (path.size() <= itemPrefix_.size() || path.compare(0, itemPrefix_.size(), itemPrefix_) != 0) return answer;
    names_.push_back(path.substr(itemPrefix_.size()));
    return kCreateSkip;
  };
}

bool RestartReplacements::Schedule(ISeekInStreamPtr stream) {
  if (names_.empty()) return true;
  const std::wstring staging = StagingFolder();
  if (!CreateDirectoryW(staging.c_str(), nullptr) && !IsFolder(staging)) {
    DebugTrace(L"Cannot make %s for the files a restart puts in place (%u)\r\n", staging.c_str(), GetLastError());
    return false;
  }
  // Only the remembered files are kept: the others go as soon as written.
  const std::set<std::wstring> kept(names_.begin(), names_.end());
  const std::size_t stagedPrefix = staging.size() + 1;
  const ExtractProgressFn dropTheRest = [&kept, stagedPrefix](const std::wstring& path) {
    if (!kept.count(path.substr(stagedPrefix))) DeleteFileW(path.c_str());
  };
  // The archive is read again from its start: the open takes the stream's
  // position as the archive's.
  Int64 start = 0;
  if (ISeekInStream_Seek(stream, &start, SZ_SEEK_SET) != SZ_OK ||
      ExtractArchive(stream, staging, dropTheRest, nullptr, productKey_) != SZ_OK) {
    DebugTrace(L"Cannot write the files a restart puts in place into %s\r\n", staging.c_str());
    return false;
  }
  RemoveEmptyFoldersBelow(staging);
  for (const std::wstring& name : names_) {
    const std::wstring staged = staging + L"\\" + name;
    const std::wstring target = Below(destination_, name);
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
      DebugTrace(L"Cannot schedule %s for %s at restart (%u)\r\n", staged.c_str(), target.c_str(), GetLastError());
      return false;
    }
    DebugTrace(L"%s replaces %s at restart\r\n", staged.c_str(), target.c_str());
  }
  for (const std::wstring& folder : FoldersToRemoveAfter(staging, names_))
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  NoteRestartRequired();
  return true;
}

}  // namespace kw
