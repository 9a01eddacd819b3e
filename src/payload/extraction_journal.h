// The undo record of one extraction. Before the extraction changes anything
// below its destination, the record lists every change it is about to make;
// an existing file is moved into an aside folder on the same volume (a
// rename) before it is overwritten. A failure, or the next start after a
// killed run, plays the record back: new files and folders go, the moved
// files come back with their times and attributes. Success deletes the aside
// copies.
//
// On disk: <destination>\.kwsweep-undo-<id>\journal (the record) and
// ...\files\<item name> (the files moved aside), registered under
// HKLM\<product key>\PendingExtraction (value: the journal's path, data: the
// destination) so that the next start finds it.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/handles.h"
#include "payload/new_files.h"
#include "payload/unix_names.h"

namespace kw {

enum class UndoStep : unsigned char {
  kNewFolder = 1,     // created by the extraction: removed
  kNewFile = 2,       // created by the extraction: deleted
  kReplacedFile = 3,  // moved aside before it is overwritten: moved back
  kFolderTime = 4,    // an existing folder's last-write time: set back last
  kPlanEnd = 5,       // the plan is complete; changes begin after it
  kCommitted = 7,     // the extraction succeeded: only the cleanup is left
};

class ExtractionJournal {
 public:
  // Picks an aside folder below `destination` and registers it; nothing else
  // is changed until EndPlan. Null when that fails (the trace says why).
  static std::unique_ptr<ExtractionJournal> Begin(const std::wstring& destination, const std::wstring& productKey);
  // A journal that records nothing and undoes nothing (for a comparison of
  // what the record costs): the plan, commit and roll back do nothing.
  static std::unique_ptr<ExtractionJournal> Unrecorded(const std::wstring& destination);
  // A journal neither committed nor rolled back rolls back.
  ~ExtractionJournal();
  ExtractionJournal(const ExtractionJournal&) = delete;
  ExtractionJournal& operator=(const ExtractionJournal&) = delete;

  // The name of the aside folder (one component below the destination).
  const std::wstring& AsideName() const { return asideName_; }

  // Collects one planned change (`name` relative, '\'-separated).
  void Plan(UndoStep step, std::wstring_view name, const FILETIME* time = nullptr);
  // Writes the plan and flushes it to the disk.
  bool EndPlan();
  // After the plan: one more change, on the disk before it is made.
  bool Append(UndoStep step, std::wstring_view name);

  // Moves the existing file `path` (item `name`) into the aside folder.
  // Returns 0 or the system error (a sharing violation while any program
  // has the file open).
  DWORD MoveAside(const std::wstring& path, std::wstring_view name);
  // Moves the old file of item `name`, which the error callback moved to
  // `movedTo`, into the aside folder, where a roll back finds it; the commit
  // puts it back at `movedTo`. 0 or the system error (another volume, say).
  DWORD TakeAsideFrom(const std::wstring& movedTo, std::wstring_view name);

  // Success: recorded; then the aside copies, the journal and its
  // registration go on a background thread (WaitForExtractionCleanups).
  // False when the success cannot be recorded (roll back).
  bool Commit();
  // Failure: the destination gets back what it held. False when something
  // could not be restored (the record then stays for the next start).
  bool RollBack();

 private:
  ExtractionJournal(std::wstring destination, std::wstring productKey, std::wstring asideName);
  std::wstring AsideFolder() const;
  std::wstring JournalPath() const;
  bool WriteFlushed(const std::string& bytes);
  // The path item `name` has in the aside folder; its folders are made.
  std::wstring AsidePath(std::wstring_view name);
  // Renames the file `file` is open on to its aside path.
  DWORD TakeAside(UniqueHandle file, std::wstring_view name);

  std::wstring destination_;
  std::wstring productKey_;
  std::wstring asideName_;
  UniqueHandle file_;
  std::string plan_;
  std::wstring knownAsideFolder_;
  std::unordered_set<std::wstring> madeAsideFolders_;  // by CaseKey
  // The aside tree is fresh: its folders and files are new names.
  NewFiles asideFolders_;
  UnixNames asideNames_;
  std::vector<UniqueHandle> heldAside_;  // the first aside copies, by their moving handles
  // Old files the error callback moved elsewhere: aside path, where it put them.
  std::vector<std::pair<std::wstring, std::wstring>> callbackMoves_;
  bool movedAside_ = false;
  bool done_ = false;
  bool recording_ = true;
};

}  // namespace kw
