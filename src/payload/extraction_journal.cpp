#include "payload/extraction_journal.h"

#include <7zCrc.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/encoding.h"
#include "core/folder_walk.h"
#include "core/log.h"
#include "core/outcome.h"
#include "core/trace.h"
#include "payload/extract.h"
#include "payload/interrupted_extraction.h"
#include "payload/item_names.h"

namespace kw {

namespace {

constexpr wchar_t kAsidePrefix[] = L".kwsweep-undo-";
constexpr wchar_t kJournalName[] = L"journal";
constexpr wchar_t kFilesName[] = L"files";
constexpr wchar_t kPendingSubkey[] = L"\\PendingExtraction";
constexpr char kMagic[8] = {'K', 'W', 'U', 'N', 'D', 'O', '0', '1'};
// The record is read back whole; a bigger one is not ours.
constexpr std::uint32_t kMaxJournalBytes = 64u << 20;
constexpr DWORD kMaxPendingRecords = 16;
constexpr DWORD kMaxRegistryPath = 4096;
// Aside copies are deleted on up to this many threads, one per this many
// files at least.
constexpr unsigned kDeletingThreads = 4;
constexpr std::size_t kFilesPerDeletingThread = 64;
// Handles of aside copies kept open for their deletion, at most.
constexpr std::size_t kMaxHeldAside = 4096;

// ---- records ------------------------------------------------------------
// step (1 byte), name length in UTF-16 units (2), the time for kFolderTime
// (8), the name, then the CRC-32 of all of it (4): a record torn by a power
// loss fails its CRC and ends the journal there.

void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetLittle(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

void EncodeRecord(std::string& out, UndoStep step, std::wstring_view name, const FILETIME* time) {
  const std::size_t start = out.size();
  out.push_back(static_cast<char>(step));
  PutLittle(out, name.size(), 2);
  if (step == UndoStep::kFolderTime)
    PutLittle(out, (std::uint64_t{time->dwHighDateTime} << 32) | time->dwLowDateTime, 8);
  for (wchar_t c : name) PutLittle(out, c == L'/' ? L'\\' : c, 2);
  PutLittle(out, CrcCalc(out.data() + start, out.size() - start), 4);
}

struct UndoRecord {
  UndoStep step;
  std::wstring name;
  FILETIME time{};
};

struct ParsedJournal {
  bool refused = false;        // a name that would leave the destination
  bool planComplete = false;   // changes may have begun
  bool committed = false;      // everything was written
  std::vector<UndoRecord> changes;
};

bool IsKnownStep(unsigned char step) {
  return (step >= static_cast<unsigned char>(UndoStep::kNewFolder) &&
          step <= static_cast<unsigned char>(UndoStep::kPlanEnd)) ||
         step == static_cast<unsigned char>(UndoStep::kCommitted);
}

ParsedJournal ParseJournal(const std::string& bytes) {
  CrcGenerateTable();  // a start-up restore has opened no archive yet
  ParsedJournal parsed;
  if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) return parsed;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = sizeof(kMagic);
  while (at + 3 <= bytes.size()) {
    const unsigned char step = data[at];
    if (!IsKnownStep(step)) break;
    const std::size_t units = static_cast<std::size_t>(GetLittle(data + at + 1, 2));
    const std::size_t timeBytes = step == static_cast<unsigned char>(UndoStep::kFolderTime) ? 8 : 0;
    const std::size_t length = 3 + timeBytes + 2 * units;
    if (at + length + 4 > bytes.size()) break;
    if (CrcCalc(data + at, length) != GetLittle(data + at + length, 4)) break;
    UndoRecord record{static_cast<UndoStep>(step), {}, {}};
    if (timeBytes) {
      const std::uint64_t time = GetLittle(data + at + 3, 8);
      record.time = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    }
    record.name.resize(units);
    for (std::size_t i = 0; i < units; ++i)
      record.name[i] = static_cast<wchar_t>(GetLittle(data + at + 3 + timeBytes + 2 * i, 2));
    at += length + 4;
    if (record.step == UndoStep::kPlanEnd) {
      parsed.planComplete = true;
      continue;
    }
    if (record.step == UndoStep::kCommitted) {
      parsed.committed = parsed.planComplete;
      continue;
    }
    // The destination's own time has an empty name; every other name stays
    // below the destination.
    const bool destinationItself = record.step == UndoStep::kFolderTime && record.name.empty();
    if (!destinationItself && !IsSafeItemName(record.name)) {
      parsed.refused = true;
      return parsed;
    }
    parsed.changes.push_back(std::move(record));
  }
  return parsed;
}

// ---- the file system ----------------------------------------------------

std::wstring Join(const std::wstring& folder, std::wstring_view name) {
  if (name.empty()) return folder;
  std::wstring path = folder;
  path += L'\\';
  path += name;
  return path;
}

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// True when a folder on the way from `root` to `name` is a junction or link:
// playing a change back through it would act outside the root.
bool CrossesLink(const std::wstring& root, std::wstring_view name) {
  if (!IsPlainFolder(AttributesOf(root))) return true;
  for (std::size_t at = name.find(L'\\'); at != std::wstring_view::npos; at = name.find(L'\\', at + 1)) {
    const DWORD attributes = AttributesOf(Join(root, name.substr(0, at)));
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing below it exists either
    if (!IsPlainFolder(attributes)) return true;
  }
  return false;
}

// Deletes a file, read-only or not. True when it is gone.
bool DeleteAnyFile(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return true;
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileW(path.c_str()) != FALSE;
}

void DeleteOrSchedule(const std::wstring& path, bool folder) {
  const bool gone = folder ? RemoveDirectoryW(path.c_str()) != FALSE : DeleteAnyFile(path);
  if (!gone) MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Runs `work`(i) for every i below `count` on up to kDeletingThreads
// threads: under Wine each deletion is a few server round trips, and while
// one thread waits for its answer another goes on with the next.
template <typename Work>
void OnSeveralThreads(std::size_t count, const Work& work) {
  std::atomic<std::size_t> taken{0};
  const auto take = [&] {
    for (std::size_t at; (at = taken.fetch_add(1)) < count;) work(at);
  };
  std::vector<std::thread> helpers;
  const unsigned threads = std::min<std::size_t>(kDeletingThreads, count / kFilesPerDeletingThread);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // the threads there are do it all
    }
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

// Deletes a tree of our own; what cannot go now (a program still running
// from the copy) goes at the next restart. Links are removed, not entered.
// The files go first, then the folders, innermost first.
void DeleteTreeOrSchedule(const std::wstring& root) {
  std::vector<std::wstring> files, folders{root};
  for (std::size_t next = 0; next < folders.size(); ++next) {
    const std::wstring folder = folders[next];
    WIN32_FIND_DATAW entry;
    for (FolderSearch search(folder + L"\\*", entry); search.Valid();) {
      if (!IsDotEntry(entry)) {
        std::wstring path = Join(folder, entry.cFileName);
        if (IsDirectory(entry) && !IsReparsePoint(entry))
          folders.push_back(std::move(path));
        else if (IsDirectory(entry))
          DeleteOrSchedule(path, true);
        else
          files.push_back(std::move(path));
      }
      if (!search.Next(entry)) break;
    }
  }
  OnSeveralThreads(files.size(), [&files](std::size_t at) { DeleteOrSchedule(files[at], false); });
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) DeleteOrSchedule(*folder, true);
}

// Deletes aside copies through the handles that moved them: no look-up of
// their paths. One that will not go that way (read-only, say) stays for the
// walk of the aside tree.
void DeleteHeld(std::vector<UniqueHandle>& held) {
  OnSeveralThreads(held.size(), [&held](std::size_t at) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(held[at].Get(), FileDispositionInfo, &dispose, sizeof dispose);
    held[at].Reset();
  });
  held.clear();
}

// ---- cleanups after a commit ------------------------------------------------
// The aside copies of a committed extraction are deleted on a thread of
// their own while the caller goes on; every such thread is joined before the
// process ends (an exit wait, and at the latest the static destructor here).

class Cleanups {
 public:
  ~Cleanups() { WaitAll(); }

  template <typename Task>
  void Start(Task task) {
    AddExitWait(&WaitForExtractionCleanups);
    auto shared = std::make_shared<Task>(std::move(task));
    try {
      const std::lock_guard<std::mutex> lock(mutex_);
      threads_.emplace_back([shared] { (*shared)(); });
    } catch (const std::exception&) {
      (*shared)();  // no thread: the caller waits for it instead
    }
  }

  void WaitAll() {
    for (;;) {
      std::vector<std::thread> running;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        running.swap(threads_);
      }
      if (running.empty()) return;
      for (std::thread& thread : running) thread.join();
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

Cleanups& RunningCleanups() {
  static Cleanups cleanups;
  return cleanups;
}

// The native form of a full path, as a rename by handle takes it: "\\??\\C:\\..."
// or "\\??\\UNC\\server\\share\\...". Empty when it cannot be made.
std::wstring NtPath(const std::wstring& path) {
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return {};
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
  if (written == 0 || written >= units) return {};
  full.resize(written);
  if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// The rename information of the native name `target`, renaming into
// nothing that exists.
std::vector<unsigned char> RenameInformation(const wchar_t* target, std::size_t units) {
  const std::size_t nameBytes = units * sizeof(wchar_t);
  std::vector<unsigned char> rename(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target, target + units, info->FileName);
  return rename;
}

// Renames the file `file` is open on to the native name `target`, straight
// through ntdll: kernel32 would take a "\\??\\unix" name for a path to convert.
bool RenameByHandle(HANDLE file, const wchar_t* target, std::size_t units) {
  using SetInformationFn = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, FILE_INFORMATION_CLASS);
  static const auto setInformation =
      ModuleProc<SetInformationFn>(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile");
  if (!setInformation) return false;
  std::vector<unsigned char> rename = RenameInformation(target, units);
  IO_STATUS_BLOCK status{};
  return setInformation(file, &status, rename.data(), static_cast<ULONG>(rename.size()), FileRenameInformation) >= 0;
}

// The same through kernel32, as on Windows; its error in GetLastError.
bool RenameByHandleWin32(HANDLE file, const std::wstring& ntTarget) {
  if (ntTarget.empty()) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  std::vector<unsigned char> rename = RenameInformation(ntTarget.data(), ntTarget.size());
  return SetFileInformationByHandle(file, FileRenameInfo, rename.data(), static_cast<DWORD>(rename.size())) != FALSE;
}

void SetFolderTime(const std::wstring& path, const FILETIME& time) {
  const UniqueHandle folder(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (folder.Valid()) SetFileTime(folder.Get(), nullptr, nullptr, &time);
}

struct PlaybackResult {
  bool complete = true;
  std::size_t undone = 0;
};

// Undoes the changes newest first. Folder times are set back separately,
// when nothing below them changes any more.
PlaybackResult UndoChanges(const std::wstring& destination, const std::wstring& asideFiles,
                           const ParsedJournal& journal) {
  PlaybackResult result;
  if (journal.committed) return result;
  if (!journal.planComplete) {
    // Nothing is moved aside before the plan is on the disk: aside copies
    // without it mean a journal that cannot be trusted, and they stay.
    result.complete = AttributesOf(asideFiles) == INVALID_FILE_ATTRIBUTES;
    return result;
  }
  for (auto it = journal.changes.rbegin(); it != journal.changes.rend(); ++it) {
    if (it->step == UndoStep::kFolderTime) continue;
    const std::wstring path = Join(destination, it->name);
    if (CrossesLink(destination, it->name)) {
      DebugTrace(L"Undo refused: the way to %s crosses a link.\r\n", path.c_str());
      result.complete = false;
      continue;
    }
    const DWORD attributes = AttributesOf(path);
    const bool fileThere = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    bool undone = false;
    switch (it->step) {
      case UndoStep::kNewFile:
        if (!fileThere) continue;
        undone = DeleteAnyFile(path);
        break;
      case UndoStep::kReplacedFile: {
        const std::wstring aside = Join(asideFiles, it->name);
        if (AttributesOf(aside) == INVALID_FILE_ATTRIBUTES) continue;  // never moved: the old file is in place
        if (fileThere) DeleteAnyFile(path);
        undone = MoveFileExW(aside.c_str(), path.c_str(), 0) ||
                 MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        break;
      }
      case UndoStep::kNewFolder:
        if (!IsPlainFolder(attributes)) continue;
        undone = RemoveDirectoryW(path.c_str()) != FALSE;
        break;
      default:
        continue;
    }
    if (undone)
      ++result.undone;
    else
      result.complete = false;
  }
  return result;
}

// Also after a plan that was never completed: the aside folder alone has
// changed the destination's time.
void RestoreFolderTimes(const std::wstring& destination, const ParsedJournal& journal) {
  if (journal.committed) return;
  for (const UndoRecord& record : journal.changes) {
    if (record.step != UndoStep::kFolderTime || CrossesLink(destination, record.name)) continue;
    const std::wstring path = Join(destination, record.name);
    if (IsPlainFolder(AttributesOf(path))) SetFolderTime(path, record.time);
  }
}

bool ReadWhole(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxJournalBytes) return false;
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) || read == 0)
      return false;
    done += read;
  }
  return true;
}

// ---- the registration -----------------------------------------------------

std::wstring PendingKey(const std::wstring& productKey) {
  return (productKey.empty() ? std::wstring(kDefaultProductKey) : productKey) + kPendingSubkey;
}

bool Register(const std::wstring& productKey, const std::wstring& journalPath, const std::wstring& destination) {
  UniqueKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, PendingKey(productKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      key.Receive(), nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD bytes = static_cast<DWORD>((destination.size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(key.Get(), journalPath.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(destination.c_str()),
                     bytes) != ERROR_SUCCESS)
    return false;
  RegFlushKey(key.Get());
  return true;
}

void Unregister(const std::wstring& productKey, const std::wstring& journalPath) {
  const std::wstring keyPath = PendingKey(productKey);
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key.Receive()) !=
      ERROR_SUCCESS)
    return;
  RegDeleteValueW(key.Get(), journalPath.c_str());
  DWORD values = 0, subkeys = 0;
  const bool empty = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                     values == 0 && subkeys == 0;
  key.Reset();
  if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
  RegFlushKey(HKEY_LOCAL_MACHINE);
}

// The aside folder of a registered record, or "" when the record does not
// have the shape this program writes: an absolute destination with a drive
// and the journal directly in one of our aside folders below it.
std::wstring AsideNameOf(const std::wstring& destination, const std::wstring& journalPath) {
  if (destination.size() < 3 || destination.size() > kMaxRegistryPath || !std::iswalpha(destination[0]) ||
      destination[1] != L':' || destination[2] != L'\\')
    return {};
  std::wstring below = destination.substr(3);
  if (!below.empty() && below.back() == L'\\') below.pop_back();
  if (!below.empty() && !IsSafeItemName(below)) return {};
  const std::wstring start = destination + L"\\";
  const std::wstring end = std::wstring(L"\\") + kJournalName;
  if (journalPath.size() <= start.size() + end.size() || journalPath.compare(0, start.size(), start) != 0 ||
      journalPath.compare(journalPath.size() - end.size(), end.size(), end) != 0)
    return {};
  const std::wstring name = journalPath.substr(start.size(), journalPath.size() - start.size() - end.size());
  if (name.compare(0, std::wcslen(kAsidePrefix), kAsidePrefix) != 0) return {};
  for (wchar_t c : name)
    if (c == L'\\' || c == L'/' || c == L':') return {};
  return IsSafeItemName(name) ? name : std::wstring();
}

// Deletes the aside copies, the journal and the aside folder.
void RemoveAsideFolder(const std::wstring& asideFolder) {
  const std::wstring files = Join(asideFolder, kFilesName);
  if (IsPlainFolder(AttributesOf(files))) DeleteTreeOrSchedule(files);
  DeleteOrSchedule(Join(asideFolder, kJournalName), false);
  if (IsPlainFolder(AttributesOf(asideFolder))) DeleteOrSchedule(asideFolder, true);
}

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

// Plays one registered record back. False when it has to stay.
bool RestoreRecord(const std::wstring& productKey, const std::wstring& destination, const std::wstring& journalPath) {
  const std::wstring asideName = AsideNameOf(destination, journalPath);
  if (asideName.empty()) {
    KW_LOG_INFO("Interrupted extraction record refused: {} does not name an undo journal below {}.",
                Narrow(journalPath), Narrow(destination));
    Unregister(productKey, journalPath);
    return true;
  }
  const std::wstring asideFolder = Join(destination, asideName);
  if (CrossesLink(destination, asideName + L"\\" + kJournalName) ||
      (AttributesOf(asideFolder) != INVALID_FILE_ATTRIBUTES && !IsPlainFolder(AttributesOf(asideFolder)))) {
    KW_LOG_INFO("Interrupted extraction into {} not undone: its folder is a link.", Narrow(destination));
    Unregister(productKey, journalPath);
    return true;
  }
  ParsedJournal journal;
  {
    // The running extraction holds its journal open for writing: this open
    // fails then, and the record is left to its owner.
    UniqueHandle file(CreateFileW(journalPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        DebugTrace(L"Undo journal %s is in use (%u): left to its extraction.\r\n", journalPath.c_str(), error);
        return true;
      }
    } else {
      std::string bytes;
      if (!ReadWhole(file.Get(), bytes)) {
        KW_LOG_INFO("Interrupted extraction into {}: its journal cannot be read; kept for the next start.",
                    Narrow(destination));
        return false;
      }
      journal = ParseJournal(bytes);
    }
  }
  if (journal.refused) {
    KW_LOG_INFO("Interrupted extraction into {} not undone: its journal names a path outside the folder.",
                Narrow(destination));
    Unregister(productKey, journalPath);
    return true;
  }
  const PlaybackResult result = UndoChanges(destination, Join(asideFolder, kFilesName), journal);
  if (!result.complete) {
    KW_LOG_INFO("Interrupted extraction into {} could not be undone completely ({} changes undone); kept for the "
                "next start.",
                Narrow(destination), result.undone);
    return false;
  }
  RemoveAsideFolder(asideFolder);
  RestoreFolderTimes(destination, journal);
  Unregister(productKey, journalPath);
  if (journal.committed)
    KW_LOG_INFO("Interrupted extraction into {} had finished; its cleanup is completed.", Narrow(destination));
  else
    KW_LOG_INFO("Interrupted extraction into {} undone: {} changes reverted, the folder is as it was before.",
                Narrow(destination), result.undone);
  return true;
}

}  // namespace

// ---- ExtractionJournal ------------------------------------------------------

ExtractionJournal::ExtractionJournal(std::wstring destination, std::wstring productKey, std::wstring asideName)
    : destination_(std::move(destination)), productKey_(std::move(productKey)), asideName_(std::move(asideName)) {}

std::wstring ExtractionJournal::AsideFolder() const { return Join(destination_, asideName_); }
std::wstring ExtractionJournal::JournalPath() const { return Join(AsideFolder(), kJournalName); }

std::unique_ptr<ExtractionJournal> ExtractionJournal::Begin(const std::wstring& destination,
                                                             const std::wstring& productKey) {
  CrcGenerateTable();
  // The aside folder changes the destination's own time: taken before.
  WIN32_FILE_ATTRIBUTE_DATA before{};
  if (!GetFileAttributesExW(destination.c_str(), GetFileExInfoStandard, &before)) return nullptr;
  static LONG counter = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t id[64];
    swprintf(id, 64, L"%lx-%llx-%lx", GetCurrentProcessId(), static_cast<unsigned long long>(GetTickCount64()),
             InterlockedIncrement(&counter));
    std::unique_ptr<ExtractionJournal> journal(
        new ExtractionJournal(destination, productKey, std::wstring(kAsidePrefix) + id));
    const std::wstring folder = journal->AsideFolder();
    // Registered before the folder exists: a run killed from here on leaves
    // a record the next start finds.
    if (!Register(productKey, journal->JournalPath(), destination))
      DebugTrace(L"Undo record for %s cannot be registered: an interrupted run will not be undone.\r\n",
                 destination.c_str());
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      Unregister(productKey, journal->JournalPath());
      journal->done_ = true;
      if (error == ERROR_ALREADY_EXISTS) continue;
      DebugTrace(L"Undo folder %s cannot be created (%u).\r\n", folder.c_str(), error);
      return nullptr;
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    journal->file_.Reset(CreateFileW(journal->JournalPath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string start(kMagic, sizeof(kMagic));
    EncodeRecord(start, UndoStep::kFolderTime, {}, &before.ftLastWriteTime);
    if (!journal->file_.Valid() || !journal->WriteFlushed(start)) {
      DebugTrace(L"Undo journal in %s cannot be written (%u).\r\n", folder.c_str(), GetLastError());
      journal->RollBack();
      return nullptr;
    }
    return journal;
  }
  return nullptr;
}

std::unique_ptr<ExtractionJournal> ExtractionJournal::Unrecorded(const std::wstring& destination) {
  std::unique_ptr<ExtractionJournal> journal(new ExtractionJournal(destination, std::wstring(), std::wstring()));
  journal->recording_ = false;
  return journal;
}

ExtractionJournal::~ExtractionJournal() {
  if (!done_) RollBack();
}

void ExtractionJournal::Plan(UndoStep step, std::wstring_view name, const FILETIME* time) {
  EncodeRecord(plan_, step, name, time);
}

bool ExtractionJournal::WriteFlushed(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(file_.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return FlushFileBuffers(file_.Get()) != FALSE;
}

bool ExtractionJournal::EndPlan() {
  if (!recording_) return true;
  EncodeRecord(plan_, UndoStep::kPlanEnd, {}, nullptr);
  const bool written = plan_.size() <= kMaxJournalBytes && WriteFlushed(plan_);
  plan_ = std::string();
  return written;
}

bool ExtractionJournal::Append(UndoStep step, std::wstring_view name) {
  if (!recording_) return true;
  std::string record;
  EncodeRecord(record, step, name, nullptr);
  return WriteFlushed(record);
}

std::wstring ExtractionJournal::AsidePath(std::wstring_view name) {
  const std::wstring files = Join(AsideFolder(), kFilesName);
  // Folders of the aside tree, created once each: items come folder by folder.
  const std::size_t lastSeparator = name.rfind(L'\\');
  const std::wstring folder =
      lastSeparator == std::wstring_view::npos ? files : Join(files, name.substr(0, lastSeparator));
  if (folder != knownAsideFolder_) {
    for (std::size_t at = folder.find(L'\\', files.size());; at = folder.find(L'\\', at + 1)) {
      const std::wstring part = folder.substr(0, at);
      if (madeAsideFolders_.insert(CaseKey(part)).second && !asideFolders_.CreateFolder(part.c_str()))
        CreateDirectoryW(part.c_str(), nullptr);
      if (at == std::wstring::npos) break;
    }
    knownAsideFolder_ = folder;
  }
  return Join(files, name);
}

DWORD ExtractionJournal::MoveAside(const std::wstring& path, std::wstring_view name) {
  // A file some program has open (a running program's image, say) would
  // move, but its aside copy could then not go before a restart: it is
  // left to the error callback, as a file that cannot be overwritten. The
  // handle opened alone (no sharing) both tells that and moves the file: a
  // rename by handle costs no second look-up of the path.
  UniqueHandle alone(
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!alone.Valid()) return GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
  return TakeAside(std::move(alone), name);
}

DWORD ExtractionJournal::TakeAsideFrom(const std::wstring& movedTo, std::wstring_view name) {
  // By its path, shared: whoever holds the file let the script move it.
  std::wstring aside = AsidePath(name);
  if (!MoveFileExW(movedTo.c_str(), aside.c_str(), 0))
    return GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
  movedAside_ = true;
  callbackMoves_.emplace_back(std::move(aside), movedTo);
  return 0;
}

DWORD ExtractionJournal::TakeAside(UniqueHandle file, std::wstring_view name) {
  const std::wstring aside = AsidePath(name);
  // Under Wine by the aside copy's Unix path: its name is new in the aside
  // tree. Any failure there leaves the ordinary way to say what is wrong.
  const UNICODE_STRING* unixTarget = asideNames_.Of(aside.c_str());
  if ((unixTarget && RenameByHandle(file.Get(), unixTarget->Buffer, unixTarget->Length / sizeof(wchar_t))) ||
      RenameByHandleWin32(file.Get(), NtPath(aside))) {
    // Kept to delete the copy at the commit without looking its path up
    // again; a bounded number, as each is an open file of the system (and
    // under Wine a descriptor of its server, shared by every program).
    if (heldAside_.size() < kMaxHeldAside) heldAside_.push_back(std::move(file));
    movedAside_ = true;
    return 0;
  }
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

bool ExtractionJournal::Commit() {
  // Once the aside copies start to go, the old state cannot come back: the
  // next start must know the new one is complete.
  if (!Append(UndoStep::kCommitted, {})) return false;
  done_ = true;
  if (!recording_) return true;
  // What the error callback moved goes back where it put it, for the
  // script's own cleanup of that place (deletion at restart, say).
  for (const auto& [aside, movedTo] : callbackMoves_) MoveFileExW(aside.c_str(), movedTo.c_str(), 0);
  // The journal stays open until the copies are gone: another start finds
  // the record in use and leaves it to this cleanup.
  auto cleanup = [held = std::move(heldAside_), journal = std::move(file_), aside = AsideFolder(),
                  productKey = productKey_, journalPath = JournalPath()]() mutable {
    DeleteHeld(held);
    journal.Reset();
    RemoveAsideFolder(aside);
    Unregister(productKey, journalPath);
  };
  // Without aside copies (a fresh install) there is little to delete: the
  // caller gets its folder back without the aside one.
  if (movedAside_)
    RunningCleanups().Start(std::move(cleanup));
  else
    cleanup();
  return true;
}

bool ExtractionJournal::RollBack() {
  done_ = true;
  if (!recording_) return true;
  heldAside_.clear();  // they hold the aside copies, which move back
  ParsedJournal journal;
  std::string bytes;
  if (file_.Valid() && ReadWhole(file_.Get(), bytes)) journal = ParseJournal(bytes);
  file_.Reset();
  const PlaybackResult result = UndoChanges(destination_, Join(AsideFolder(), kFilesName), journal);
  if (!result.complete) {
    DebugTrace(L"Extraction into %s could not be undone completely: kept for the next start.\r\n",
               destination_.c_str());
    return false;
  }
  RemoveAsideFolder(AsideFolder());
  RestoreFolderTimes(destination_, journal);
  Unregister(productKey_, JournalPath());
  return true;
}

void WaitForExtractionCleanups() { RunningCleanups().WaitAll(); }

// ---- start-up -------------------------------------------------------------

bool RestoreInterruptedExtraction(const std::wstring& productKey) {
  std::vector<std::pair<std::wstring, std::wstring>> records;  // journal path, destination
  {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PendingKey(productKey).c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
        ERROR_SUCCESS)
      return true;
    std::vector<wchar_t> name(kMaxRegistryPath + 1), data(kMaxRegistryPath + 1);
    for (DWORD index = 0; index < kMaxPendingRecords; ++index) {
      DWORD nameUnits = static_cast<DWORD>(name.size());
      DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      DWORD type = 0;
      const LSTATUS status = RegEnumValueW(key.Get(), index, name.data(), &nameUnits, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data.data()), &dataBytes);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS || type != REG_SZ) continue;
      std::wstring destination(data.data(), dataBytes / sizeof(wchar_t));
      while (!destination.empty() && destination.back() == L'\0') destination.pop_back();
      records.emplace_back(std::wstring(name.data(), nameUnits), std::move(destination));
    }
  }
  bool allRestored = true;
  for (const auto& [journalPath, destination] : records)
    allRestored = RestoreRecord(productKey, destination, journalPath) && allRestored;
  return allRestored;
}

}  // namespace kw
