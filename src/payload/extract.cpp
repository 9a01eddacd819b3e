#include "payload/extract.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/trace.h"
#include "core/folder_walk.h"
#include "core/handles.h"
#include "core/path_exists.h"
#include "payload/allocator.h"
#include "payload/archive.h"
#include "payload/block_decoder.h"
#include "payload/extraction_journal.h"
#include "payload/item_names.h"
#include "payload/new_files.h"
#include "payload/unix_names.h"

namespace kw {

namespace {

// Adds the time since the previous lap to one figure of the profile; does
// nothing without a profile.
class Laps {
 public:
  explicit Laps(ExtractionProfile* profile) : profile_(profile) {
    if (profile_) {
      QueryPerformanceFrequency(&frequency_);
      QueryPerformanceCounter(&last_);
    }
  }
  void To(double ExtractionProfile::*figure) {
    if (!profile_) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    profile_->*figure += static_cast<double>(now.QuadPart - last_.QuadPart) / static_cast<double>(frequency_.QuadPart);
    last_ = now;
  }
  void Restart() {
    if (profile_) QueryPerformanceCounter(&last_);
  }

 private:
  ExtractionProfile* profile_;
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER last_{};
};

// destination + "\" + item name + terminator; grows with the longest name.
class NameBuffer {
 public:
  explicit NameBuffer(const std::wstring& destination) : destination_(destination) {}

  // Composes the path of an item whose name has `units` UTF-16 units with
  // its terminator; null when the buffer cannot grow.
  wchar_t* Compose(std::wstring_view name, std::size_t units) {
    if (units > capacity_) {
      buffer_.reset();
      capacity_ = units;
      buffer_.reset(new (std::nothrow) wchar_t[destination_.size() + units + 1]);
    }
    if (!buffer_) {
      capacity_ = 0;
      return nullptr;
    }
    wchar_t* out = buffer_.get();
    std::copy(destination_.begin(), destination_.end(), out);
    out += destination_.size();
    *out++ = L'\\';
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = L'\0';
    return buffer_.get();
  }
  wchar_t* ItemPart() { return buffer_.get() + destination_.size() + 1; }

 private:
  const std::wstring& destination_;
  std::unique_ptr<wchar_t[]> buffer_;
  std::size_t capacity_ = 0;
};

bool RefusedAsLink(const wchar_t* path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  DebugTrace(L"Extraction refused: %s is a link or junction.\r\n", path);
  return true;
}

bool IsLink(const wchar_t* path) { return RefusedAsLink(path, GetFileAttributesW(path)); }

// Creates the folders on each item's way, outermost first, turning the
// archive's '/' into '\' as it goes; the destination itself is not created.
// Items come folder by folder, so the folder chain of the previous item is
// remembered and only the part of a path beyond it is created: under Wine
// every CreateDirectoryW is a server round trip, and most would find the
// folder there already.
// A folder that is already there may be a junction or link planted below the
// destination; every write through it would land wherever it points, so the
// walk refuses it (false). The destination itself is the caller's choice.
class FolderWalk {
 public:
  bool CreateParents(wchar_t* path, wchar_t* itemPart) {
    wchar_t* last = nullptr;
    for (wchar_t* p = itemPart; *p; ++p) {
      if (*p != L'/') continue;
      *p = L'\0';
      const bool created = Known(path, static_cast<std::size_t>(p - path)) || CreateOrCheck(path);
      *p = L'\\';
      if (!created) return false;
      last = p;
    }
    if (last) known_.assign(path, static_cast<std::size_t>(last - path));
    return true;
  }
  bool CreateFolder(const wchar_t* path) {
    if (!CreateOrCheck(path)) return false;
    known_ = path;
    return true;
  }

 private:
  static bool CreateOrCheck(const wchar_t* path) {
    if (CreateDirectoryW(path, nullptr)) return true;
    return !IsLink(path);
  }
  bool Known(const wchar_t* path, std::size_t length) const {
    return known_.size() >= length && known_.compare(0, length, path, length) == 0 &&
           (known_.size() == length || known_[length] == L'\\');
  }
  std::wstring known_;
};

// Archivers on POSIX systems keep the file mode in the high 16 bits (with
// the 0x8000 marker); Windows accepts only the attribute bits below them.
DWORD WindowsAttributes(UInt32 stored) { return (stored & 0xF0000000u) != 0 ? stored & 0x7FFFu : stored; }

UniqueHandle CreateOutputFile(const wchar_t* path) {
  return UniqueHandle(
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// An existing read-only file is made writable so it can be overwritten.
// (GetFileAttributesW fails for a missing path, so it also tells existence.)
void ClearReadOnly(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

enum class Outcome { kWritten, kSkipped, kFailed, kRefused, kAtRestart };

// What an item's file path holds before the extraction, decided before
// anything changes.
enum class FilePlan : unsigned char {
  kNone,       // a folder item
  kNew,        // nothing there
  kReplace,    // an old file: moved aside first
  kOverwrite,  // something the plan does not own (a folder in the way, or
               // an earlier item of the same name): created over as ever
};

// One file item on its way to the disk, with what the undo record needs.
struct FileWrite {
  const CSzArEx& db;
  UInt32 index;
  const wchar_t* path;
  std::wstring_view name;  // below the destination, '\'-separated
  FilePlan plan;
  ExtractionJournal& journal;
  const CreateErrorFn& onCreateError;
  // Waits until the item's block is decoded whole: 0, or its failure.
  const std::function<SRes()>& settleBlock;
  NewFiles& newFiles;
  Laps& laps;
  const StageAtRestartFn& stageAtRestart;
};

// Frees the item's path: an old file goes aside (0), or the system error.
DWORD ClearTheWay(const FileWrite& item) {
  if (item.plan == FilePlan::kReplace) {
    const DWORD error = item.journal.MoveAside(item.path, item.name);
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  }
  if (item.plan == FilePlan::kOverwrite) ClearReadOnly(item.path);
  return 0;
}

// While the error callback runs for an old file in the way, the move of
// that file by the script (NoteFileMoved) is noted here.
class CallbackMoveWatch {
 public:
  explicit CallbackMoveWatch(const wchar_t* path) : path_(path), outer_(current_) {
    if (path_) current_ = this;
  }
  ~CallbackMoveWatch() {
    if (path_) current_ = outer_;
  }
  CallbackMoveWatch(const CallbackMoveWatch&) = delete;
  CallbackMoveWatch& operator=(const CallbackMoveWatch&) = delete;

  const std::wstring& MovedTo() const { return movedTo_; }
  static void Note(const std::wstring& source, const std::wstring& target) {
    if (!current_ || CompareStringOrdinal(source.c_str(), -1, current_->path_, -1, TRUE) != CSTR_EQUAL) return;
    // A move into a folder keeps the file's name there.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const std::size_t separator = source.find_last_of(L"\\/");
      current_->movedTo_ = target + L"\\" + source.substr(separator == std::wstring::npos ? 0 : separator + 1);
    } else {
      current_->movedTo_ = target;
    }
  }

 private:
  const wchar_t* path_;
  CallbackMoveWatch* outer_;
  std::wstring movedTo_;
  static thread_local CallbackMoveWatch* current_;
};

thread_local CallbackMoveWatch* CallbackMoveWatch::current_ = nullptr;

// Clears the way and creates the output file, asking the error callback
// what to do when either fails. The callback is asked once per item.
Outcome CreateWithCallback(const FileWrite& item, UniqueHandle& file) {
  // CreateFileW would write through a link to wherever it points. (The plan
  // has refused links on the way of every other item.)
  if (item.plan == FilePlan::kOverwrite && IsLink(item.path)) return Outcome::kRefused;
  DWORD error = ClearTheWay(item);
  if (error == 0) {
    // The plan knows that nothing of that name, in any case, stands there
    // now (an old file has just gone aside).
    if (item.plan == FilePlan::kNew || item.plan == FilePlan::kReplace) file = item.newFiles.Create(item.path);
    if (!file.Valid()) file = CreateOutputFile(item.path);
    if (file.Valid()) return Outcome::kWritten;
    error = GetLastError();
  }
  if (error == 0 || !item.onCreateError) return Outcome::kFailed;
  // Never ask about a file of a block that turns out bad.
  if (item.settleBlock() != SZ_OK) return Outcome::kFailed;
  // The script may move the blocking old file away itself (and answer
  // retry): from where it went it joins the aside copies, so that a roll
  // back brings it back.
  const CallbackMoveWatch watch(item.plan == FilePlan::kReplace ? item.path : nullptr);
  const std::int32_t answer = item.onCreateError(item.path, error);
  if (answer == kCreateSkip) return Outcome::kSkipped;
  if (answer == kCreateAtRestart && item.stageAtRestart) return Outcome::kAtRestart;
  if (answer != kCreateRetry) return Outcome::kFailed;
  if (item.plan == FilePlan::kReplace) {
    if (!watch.MovedTo().empty() && item.journal.TakeAsideFrom(watch.MovedTo(), item.name) != 0)
      DebugTrace(L"The old %s, moved to %s by the error callback, cannot join the aside copies (%u).\r\n",
                 item.path, watch.MovedTo().c_str(), GetLastError());
    // Whatever now stands at the path is ours, and goes again if the
    // extraction fails.
    if (item.journal.MoveAside(item.path, item.name) != 0 && PathExists(item.path)) return Outcome::kFailed;
  }
  if (item.plan != FilePlan::kNew && !item.journal.Append(UndoStep::kNewFile, item.name)) return Outcome::kFailed;
  file = CreateOutputFile(item.path);
  return file.Valid() ? Outcome::kWritten : Outcome::kFailed;
}

bool WriteAll(HANDLE file, const Byte* data, size_t size) {
  while (size != 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, kFileWritePiece));
    DWORD written = 0;
    if (!WriteFile(file, data, piece, &written, nullptr)) return false;
    if (written == 0) break;
    data += written;
    size -= written;
  }
  return size == 0;
}

Outcome WriteStaged(const FileWrite& item, const Byte* data, size_t size);

Outcome WriteItem(const FileWrite& item, const Byte* data, size_t size) {
  UniqueHandle file;
  const Outcome created = CreateWithCallback(item, file);
  item.laps.To(&ExtractionProfile::createSeconds);
  if (created == Outcome::kAtRestart) return WriteStaged(item, data, size);
  if (created != Outcome::kWritten) return created;
  const bool written = WriteAll(file.Get(), data, size);
  item.laps.To(&ExtractionProfile::writeSeconds);
  if (!written) return Outcome::kFailed;
  if (SzBitWithVals_Check(&item.db.MTime, item.index)) {
    const FILETIME written = {item.db.MTime.Vals[item.index].Low, item.db.MTime.Vals[item.index].High};
    SetFileTime(file.Get(), nullptr, nullptr, &written);
  }
  if (!file.Close() && GetLastError() != 0) return Outcome::kFailed;
  // A file CreateFileW has just created or overwritten has exactly the
  // archive attribute, so setting that alone would change nothing.
  if (SzBitWithVals_Check(&item.db.Attribs, item.index)) {
    const DWORD attributes = WindowsAttributes(item.db.Attribs.Vals[item.index]);
    if (attributes != FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesW(item.path, attributes);
  }
  return Outcome::kWritten;
}

// The new copy of a file left for the restart goes where the caller stages
// it, in the same pass; for the walk the item is skipped. A failure fails
// the extraction, which then undoes everything.
Outcome WriteStaged(const FileWrite& item, const Byte* data, size_t size) {
  const std::wstring staged = item.stageAtRestart(item.path);
  if (staged.empty()) return Outcome::kFailed;
  static const CreateErrorFn kNoCallback;
  static const StageAtRestartFn kNoStaging;
  const FileWrite copy{item.db,     item.index,       staged.c_str(), item.name, FilePlan::kNew, item.journal,
                       kNoCallback, item.settleBlock, item.newFiles,  item.laps, kNoStaging};
  return WriteItem(copy, data, size) == Outcome::kWritten ? Outcome::kSkipped : Outcome::kFailed;
}

// Looks at the destination once, before the first change, and writes into
// the undo record every change the walk will make: folders it creates,
// files it creates, files it replaces, and the times of the existing folders
// whose entries change. Existing folders are listed once each (one search
// instead of a look-up per item); a fresh destination lists nothing more.
class ChangePlanner {
 public:
  ChangePlanner(const std::wstring& destination, ExtractionJournal& journal)
      : destination_(destination), journal_(journal) {
    folders_.emplace(std::wstring(), true);
  }

  // False when a link stands on an item's way (the walk refuses those).
  bool PlanItem(std::wstring_view stored, bool isFolder, FilePlan& plan) {
    // Win32 drops trailing dots and spaces: "notes." is the file "notes".
    const std::wstring name = Win32Form(stored);
    const std::wstring key = CaseKey(name);
    for (std::size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
      if (!PlanFolder(name.substr(0, at), key.substr(0, at))) return false;
    plan = FilePlan::kNone;
    if (isFolder) return PlanFolder(name, key);
    if (!files_.insert(key).second) {
      plan = FilePlan::kOverwrite;
      return true;
    }
    const Found* found = Existing(key);
    if (!found) {
      plan = FilePlan::kNew;
      journal_.Plan(UndoStep::kNewFile, name);
      return true;
    }
    if (RefusedAsLink((destination_ + L"\\" + name).c_str(), found->attributes)) return false;
    if (found->attributes & FILE_ATTRIBUTE_DIRECTORY) {
      plan = FilePlan::kOverwrite;
      return true;
    }
    plan = FilePlan::kReplace;
    journal_.Plan(UndoStep::kReplacedFile, name);
    return true;
  }

 private:
  struct Found {
    DWORD attributes;
    FILETIME modified;
  };
  using Listing = std::unordered_map<std::wstring, Found>;  // by upper-cased name

  // What stands at `key` now, or null; its folder is listed on first use.
  const Found* Existing(const std::wstring& key) {
    const std::size_t at = key.rfind(L'\\');
    const std::wstring parent = at == std::wstring::npos ? std::wstring() : key.substr(0, at);
    const auto folder = folders_.find(parent);
    if (folder == folders_.end() || !folder->second) return nullptr;
    auto listed = listings_.find(parent);
    if (listed == listings_.end()) {
      Listing& entries = listings_[parent];
      const std::wstring path = parent.empty() ? destination_ : destination_ + L"\\" + parent;
      ForEachMatch(path + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        if (journal_.AsideName() != entry.cFileName)
          entries.emplace(CaseKey(entry.cFileName), Found{entry.dwFileAttributes, entry.ftLastWriteTime});
      });
      listed = listings_.find(parent);
    }
    const auto entry = listed->second.find(key.substr(at == std::wstring::npos ? 0 : at + 1));
    return entry == listed->second.end() ? nullptr : &entry->second;
  }

  bool PlanFolder(const std::wstring& name, const std::wstring& key) {
    if (folders_.count(key)) return true;
    const Found* found = Existing(key);
    if (found && RefusedAsLink((destination_ + L"\\" + name).c_str(), found->attributes)) return false;
    if (found && (found->attributes & FILE_ATTRIBUTE_DIRECTORY))
      journal_.Plan(UndoStep::kFolderTime, name, &found->modified);
    if (!found) journal_.Plan(UndoStep::kNewFolder, name);
    folders_.emplace(key, found != nullptr);
    return true;
  }

  const std::wstring& destination_;
  ExtractionJournal& journal_;
  std::unordered_map<std::wstring, bool> folders_;  // by upper-cased name: there before?
  std::unordered_map<std::wstring, Listing> listings_;
  std::unordered_set<std::wstring> files_;          // upper-cased names planned so far
};

// Every item needs a name that stays below the destination; checked before
// anything is written, so a hostile archive leaves no trace on disk.
SRes CheckItemNames(const OpenedArchive& archive) {
  if (!archive.HasNames()) {
    DebugTrace(L"Archive refused: its %u items have no names.\r\n", archive.Db().NumFiles);
    return SZ_ERROR_ARCHIVE;
  }
  for (UInt32 i = 0; i < archive.Db().NumFiles; ++i) {
    const std::wstring_view name = archive.ItemName(i);
    if (!IsSafeItemName(name)) {
      const std::wstring shown(name);
      DebugTrace(L"Archive refused: item name \"%s\" would leave the destination.\r\n", shown.c_str());
      return SZ_ERROR_ARCHIVE;
    }
  }
  return SZ_OK;
}

// Every change the walk will make goes into the undo record before the
// first one is made.
SRes PlanChanges(const OpenedArchive& archive, const std::wstring& destination, ExtractionJournal& journal,
                 std::vector<FilePlan>& plans) {
  const CSzArEx& db = archive.Db();
  plans.assign(db.NumFiles, FilePlan::kNone);
  ChangePlanner planner(destination, journal);
  for (UInt32 i = 0; i < db.NumFiles; ++i)
    if (!planner.PlanItem(archive.ItemName(i), SzArEx_IsDir(&db, i), plans[i])) return SZ_ERROR_ARCHIVE;
  return journal.EndPlan() ? SZ_OK : SZ_ERROR_FAIL;
}

// The walk itself; the caller undoes everything when it fails. Blocks are
// decoded ahead on other threads; callbacks come on this one, in order.
// Without a progress callback the files of a block are written while the
// block is still being decoded, each as soon as its bytes are decoded and
// match its CRC. Nothing of that reaches the caller before the whole block
// has been decoded and found good: the walk waits for that before it asks
// the error callback and before it stops or ends, so the callbacks and the
// result are those of a walk that waited for every block, and the files a
// failing block had written go with the rest of the undo.
SRes WriteItems(const OpenedArchive& archive, ISeekInStreamPtr stream, const std::wstring& destination,
                const std::vector<FilePlan>& plans, ExtractionJournal& journal, const ExtractProgressFn& progress,
                const CreateErrorFn& onCreateError, ExtractionProfile* profile,
                const StageAtRestartFn& stageAtRestart) {
  const CSzArEx& db = archive.Db();
  BlockDecoder blocks(db, stream);
  FolderWalk folders;
  NewFiles newFiles;
  NameBuffer names(destination);
  Laps laps(profile);
  const bool streamed = !progress;
  UInt32 current = ~0u;
  DecodedBlock block;
  const auto finish = [&](SRes result) {
    if (profile) {
      profile->decodeSeconds = blocks.DecodeSeconds();
      profile->decodingThreads = blocks.Threads();
      profile->peakDecodedBytes = blocks.PeakBytes();
    }
    return result;
  };
  // The current block's decode, once it has ended: 0 or its failure.
  const std::function<SRes()> settle = [&] { return current == ~0u ? SZ_OK : blocks.Take(current).result; };
  const auto stop = [&](SRes result) {
    const SRes verdict = settle();
    return finish(verdict != SZ_OK ? verdict : result);
  };
  for (UInt32 i = 0; i < db.NumFiles; ++i) {
    wchar_t* path = names.Compose(archive.ItemName(i), archive.ItemNameUnits(i));
    if (!path) return stop(SZ_ERROR_MEM);
    const bool isFolder = SzArEx_IsDir(&db, i);
    const UInt32 folder = db.FileToFolder[i];
    const Byte* data = nullptr;
    size_t size = 0;
    if (!isFolder && folder != ~0u) {
      if (folder != current) {
        if (current != ~0u) {
          if (const SRes verdict = settle(); verdict != SZ_OK) return finish(verdict);
          blocks.Release(current);
        }
        current = folder;
        if (!streamed) block = blocks.Take(folder);
      }
      if (streamed) block = blocks.Take(folder, i);
      laps.To(&ExtractionProfile::waitSeconds);
      if (block.result != SZ_OK) return finish(block.result);
      const UInt64 start = db.UnpackPositions[db.FolderToFile[folder]];
      const UInt64 offset = db.UnpackPositions[i] - start;
      const UInt64 length = db.UnpackPositions[i + 1] - db.UnpackPositions[i];
      if (offset > block.size || length > block.size - offset) return stop(SZ_ERROR_FAIL);
      if (i == block.firstBadItem) return stop(SZ_ERROR_CRC);
      data = block.bytes + offset;
      size = static_cast<size_t>(length);
    }
    if (!folders.CreateParents(path, names.ItemPart())) return stop(SZ_ERROR_ARCHIVE);
    if (isFolder) {
      if (!folders.CreateFolder(path)) return stop(SZ_ERROR_ARCHIVE);
      laps.To(&ExtractionProfile::createSeconds);
      continue;
    }
    const FileWrite item{db,      i,        path, std::wstring_view(names.ItemPart()), plans[i], journal, onCreateError,
                         settle,  newFiles, laps, stageAtRestart};
    switch (WriteItem(item, data, size)) {
      case Outcome::kRefused: return stop(SZ_ERROR_ARCHIVE);
      case Outcome::kFailed: return stop(SZ_ERROR_FAIL);
      case Outcome::kSkipped:
      case Outcome::kAtRestart: continue;
      case Outcome::kWritten: break;
    }
    if (progress) progress(path);
    laps.To(&ExtractionProfile::finishSeconds);
    if (profile) ++profile->files;
  }
  return stop(SZ_OK);
}

// With `undo` false the walk keeps no record: the comparison of what the
// record costs.
SRes Extract(ISeekInStreamPtr stream, const std::wstring& destination, const ExtractProgressFn& progress,
             const CreateErrorFn& onCreateError, const std::wstring& productKey, ExtractionProfile* profile,
             const StageAtRestartFn& stageAtRestart, bool undo) {
  auto archive = std::make_unique<OpenedArchive>();
  if (const SRes opened = archive->Open(stream); opened != SZ_OK) return opened;
  Laps laps(profile);
  if (const SRes named = CheckItemNames(*archive); named != SZ_OK) return named;

  const std::unique_ptr<ExtractionJournal> journal =
      undo ? ExtractionJournal::Begin(destination, productKey) : ExtractionJournal::Unrecorded(destination);
  if (!journal) return SZ_ERROR_FAIL;
  std::vector<FilePlan> plans;
  SRes result = SZ_OK;
  if (undo) {
    result = PlanChanges(*archive, destination, *journal, plans);
  } else {
    plans.assign(archive->Db().NumFiles, FilePlan::kOverwrite);
    for (UInt32 i = 0; i < archive->Db().NumFiles; ++i)
      if (SzArEx_IsDir(&archive->Db(), i)) plans[i] = FilePlan::kNone;
  }
  laps.To(&ExtractionProfile::checkAndPlanSeconds);
  if (result == SZ_OK)
    result = WriteItems(*archive, stream, destination, plans, *journal, progress, onCreateError, profile,
                        stageAtRestart);
  laps.Restart();  // the walk has counted its own parts
  if (result == SZ_OK && !journal->Commit()) result = SZ_ERROR_FAIL;
  if (result != SZ_OK) journal->RollBack();
  laps.To(&ExtractionProfile::commitSeconds);
  return result;
}

}  // namespace

void NoteFileMoved(const std::wstring& source, const std::wstring& target) { CallbackMoveWatch::Note(source, target); }

SRes ExtractArchive(ISeekInStreamPtr stream, const std::wstring& destination, const ExtractProgressFn& progress,
                    const CreateErrorFn& onCreateError, const std::wstring& productKey, ExtractionProfile* profile,
                    const StageAtRestartFn& stageAtRestart) {
  return Extract(stream, destination, progress, onCreateError, productKey, profile, stageAtRestart, true);
}

SRes ExtractArchiveWithoutUndo(ISeekInStreamPtr stream, const std::wstring& destination,
                               ExtractionProfile* profile) {
  return Extract(stream, destination, nullptr, nullptr, std::wstring(), profile, nullptr, false);
}

}  // namespace kw
