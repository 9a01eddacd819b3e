/*
 * Holds the process's skin source behind one mutex and reads whole skin files from it.
 * ReadSkinFile uses the archive when an archive name is set and the folder otherwise, and both
 * paths apply the same empty and too-large size rule. The reserved memory-archive name makes both
 * archive setters return early, so the first in-memory archive stays. A cached archive is opened
 * once and kept in archive_; an uncached one is reopened from path_ plus its name on each lookup
 * through TakeArchive, which runs with the lock held. The free functions route the framework's
 * global calls to the settings owned by CUiProcess.
 */
#include "ui/skin/resource_settings.h"

#include "core/encoding.h"
#include "core/file_read.h"
#include "core/path_exists.h"
#include "ui/skin/ui_process.h"
#include "ui/skin/zip_reader.h"

namespace DuiLib {

namespace {

// The size rule shared by archive entries and files.
bool CheckSize(unsigned long long size, const wchar_t** error) {
  // A zero size and a size above kMaxSkinFile both fail with the reason set through error; for
  // example a 5 MiB archive entry fails here, before any buffer is allocated, because the limit is
  // 4 << 20 bytes.
  if (size == 0) {
    *error = L"File is empty";
    return false;
  }
  if (size > CResourceSettings::kMaxSkinFile) {
    *error = L"File too large";
    return false;
  }
  return true;
}

}  // namespace

CResourceSettings::CResourceSettings() = default;
CResourceSettings::~CResourceSettings() = default;

CResourceSettings& CUiProcess::Resources() {
  // The part is made under its once flag, so a first call from the prefetch thread and the window
  // thread at the same time still creates one instance.
  return resources_.Get([] { return Own<CResourceSettings>(); });
}

void CResourceSettings::SetInstance(HINSTANCE instance) {
  std::lock_guard<std::mutex> guard(lock_);
  instance_ = instance;
}

HINSTANCE CResourceSettings::Instance() const {
  std::lock_guard<std::mutex> guard(lock_);
  return instance_;
}

void CResourceSettings::SetPath(std::wstring_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  path_ = path;
  // The path is a folder: file names are appended to it as they are.
  if (!path_.empty() && path_.back() != L'\\' && path_.back() != L'/') path_ += L'\\';
}

std::wstring CResourceSettings::Path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

void CResourceSettings::SetArchiveMemory(const void* data, std::size_t size, std::wstring_view password) {
  std::lock_guard<std::mutex> guard(lock_);
  // Once a memory archive is registered, a second call returns here and keeps the first archive
  // and password.
  if (archiveName_ == kMemoryArchive) return;
  archive_.reset();
  archiveName_ = kMemoryArchive;
  // cached_ makes TakeArchive return archive_ instead of trying to open the reserved name as a
  // file.
  cached_ = true;
  password_ = kw::FromWide(CP_ACP, password);
  // If the data is no readable archive, archive_ stays null while archive mode is on, so later
  // reads fail with the opening error.
  archive_ = CZipReader::OpenMemory(data, size, password_);
}

void CResourceSettings::SetArchiveFile(std::wstring_view name, std::wstring_view password, bool cached) {
  std::lock_guard<std::mutex> guard(lock_);
  // A file archive cannot replace a memory archive.
  if (archiveName_ == kMemoryArchive) return;
  archive_.reset();
  archiveName_ = name;
  cached_ = cached;
  password_ = kw::FromWide(CP_ACP, password);
  // An empty name turns archive mode off, so reads go to the folder; an uncached archive is not
  // opened here.
  if (cached_ && !archiveName_.empty()) archive_ = OpenArchiveFile();
}

bool CResourceSettings::IsArchiveMode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !archiveName_.empty();
}

std::unique_ptr<CZipReader> CResourceSettings::OpenArchiveFile() const {
  return CZipReader::OpenFile(path_ + archiveName_, password_);
}

// The cached archive, or the archive file opened for one read into `opened`.
const CZipReader* CResourceSettings::TakeArchive(std::unique_ptr<CZipReader>& opened) const {
  // For an uncached archive the reader lives in the caller's `opened` and is destroyed when the
  // caller returns, so the returned pointer must not outlive it.
  if (cached_) return archive_.get();
  opened = OpenArchiveFile();
  return opened.get();
}

bool CResourceSettings::HasArchiveEntry(std::wstring_view name) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (archiveName_.empty()) return false;
  std::unique_ptr<CZipReader> opened;
  const CZipReader* archive = TakeArchive(opened);
  if (!archive) return false;
  std::uint32_t size = 0;
  // An entry listed with size 0 counts as absent, as CheckSize treats empty files.
  return archive->FindEntry(name, true, nullptr, &size) == ZipResult::Ok && size != 0;
}

bool CResourceSettings::ReadSkinFile(std::wstring_view name, std::vector<unsigned char>& bytes,
                                     const wchar_t** error) const {
  const wchar_t* ignored = nullptr;
  // A null error pointer is redirected to a local so the readers can always write a reason.
  if (!error) error = &ignored;
  // Cleared first so a read that fails before filling it returns it empty.
  bytes.clear();
  std::lock_guard<std::mutex> guard(lock_);
  return archiveName_.empty() ? ReadFromFolder(name, bytes, error) : ReadFromArchive(name, bytes, error);
}

bool CResourceSettings::ReadFromArchive(std::wstring_view name, std::vector<unsigned char>& bytes,
                                        const wchar_t** error) const {
  std::unique_ptr<CZipReader> opened;
  const CZipReader* archive = TakeArchive(opened);
  if (!archive) {
    *error = L"Error opening zip file";
    return false;
  }
  int index = -1;
  std::uint32_t size = 0;
  if (archive->FindEntry(name, true, &index, &size) != ZipResult::Ok) {
    *error = L"Could not find ziped file";
    return false;
  }
  // The directory's size is checked before resize, so an oversized entry never allocates.
  if (!CheckSize(size, error)) return false;
  bytes.resize(size);
  // Any non-Ok result, such as an encrypted or corrupt entry, clears the partly written buffer;
  // MoreData cannot arise because the buffer has the entry's full size.
  if (archive->ExtractEntry(index, bytes.data(), bytes.size()) != ZipResult::Ok) {
    bytes.clear();
    *error = L"Could not unzip file";
    return false;
  }
  return true;
}

bool CResourceSettings::ReadFromFolder(std::wstring_view name, std::vector<unsigned char>& bytes,
                                       const wchar_t** error) const {
  const std::wstring path = path_ + std::wstring(name);
  // kMaxSkinFile is passed as the read limit; after a successful read CheckSize still catches an
  // empty file.
  switch (kw::ReadWholeFile(path, kMaxSkinFile, bytes)) {
    case kw::FileReadStatus::kRead:
      return CheckSize(bytes.size(), error);
    case kw::FileReadStatus::kCannotOpen:
      *error = L"Error opening file";
      return false;
    case kw::FileReadStatus::kTooLarge:
      *error = L"File too large";
      return false;
    case kw::FileReadStatus::kCannotRead:
      // An unreadable file falls through to the common message below.
      break;
  }
  *error = L"Could not read file";
  return false;
}

void SetResourceInstance(HINSTANCE instance) { UiProcess().Resources().SetInstance(instance); }
HINSTANCE GetResourceInstance() { return UiProcess().Resources().Instance(); }
void SetResourcePath(std::wstring_view path) { UiProcess().Resources().SetPath(path); }
std::wstring GetResourcePath() { return UiProcess().Resources().Path(); }

void SetResourceArchive(const void* data, std::size_t size, std::wstring_view password) {
  UiProcess().Resources().SetArchiveMemory(data, size, password);
}

bool ResourceArchiveHasEntry(std::wstring_view name) { return UiProcess().Resources().HasArchiveEntry(name); }

bool SkinFileExists(const std::wstring& name) {
  const CResourceSettings& settings = UiProcess().Resources();
  // In archive mode only the archive is consulted; in folder mode no size rule applies, so an
  // empty file counts as present.
  if (settings.IsArchiveMode()) return settings.HasArchiveEntry(name);
  return kw::PathExists((settings.Path() + name).c_str());
}

std::vector<unsigned char> ReadResourceFile(std::wstring_view name) {
  std::vector<unsigned char> bytes;
  // The reason is dropped; callers see only an empty vector.
  UiProcess().Resources().ReadSkinFile(name, bytes, nullptr);
  return bytes;
}

}  // namespace DuiLib
