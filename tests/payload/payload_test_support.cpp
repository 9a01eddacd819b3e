/*
 * Test helpers that feed in-memory archive bytes to extraction or opening through a memory seek
 * stream, list a folder tree as sorted relative paths, and read attributes and last-write times.
 * GatedStream wraps another seek stream and counts its own position from every read and seek, so
 * it can hold back the first read that touches a byte range until a predicate turns true. After
 * that one wait, every later read passes straight through.
 */
#include "payload_test_support.h"

#include <algorithm>

#include "child_process.h"
#include "payload/archive.h"
#include "payload/seek_streams.h"

namespace kwtest {

std::wstring FixtureFolder() { return ExeFolder() + L"\\payload_fixtures"; }

SRes ExtractBytes(const std::string& archive, const std::wstring& destination, const kw::ExtractProgressFn& progress,
                  const kw::CreateErrorFn& onCreateError) {
  kw::MemorySeekStream stream(archive.data(), static_cast<std::uint32_t>(archive.size()));
  const SRes result = kw::ExtractArchive(stream.Stream(), destination, progress, onCreateError);
  kw::WaitForExtractionCleanups();  // the aside copies are gone before a test looks
  return result;
}

SRes OpenBytes(const std::string& archive, UInt32* itemCount) {
  kw::MemorySeekStream stream(archive.data(), static_cast<std::uint32_t>(archive.size()));
  kw::OpenedArchive opened;
  const SRes result = opened.Open(stream.Stream());
  // The count is written whatever Open returned.
  if (itemCount) *itemCount = opened.Db().NumFiles;
  return result;
}

namespace {

void ListInto(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW found;
  // `relative` is empty or ends in '\', so the pattern names the folder's children. A folder that
  // cannot be searched adds nothing.
  HANDLE find = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder is listed with a trailing '\' before anything inside it.
      out.push_back(relative + name + L"\\");
      ListInto(root, relative + name + L"\\", out);
    } else {
      out.push_back(relative + name);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& root) {
  std::vector<std::wstring> out;
  ListInto(root, L"", out);
  // Sorting makes the list independent of the order the finds return, so tests can compare it with
  // fixed lists.
  std::sort(out.begin(), out.end());
  return out;
}

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

ULONGLONG ModifiedTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // Joins both halves into one count of 100-ns ticks. A path that cannot be read gives 0.
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

GatedStream::GatedStream(ISeekInStreamPtr base, UInt64 from, UInt64 to, std::function<bool()> open)
    : port_{{&GatedStream::Read, &GatedStream::Seek}, this}, base_(base), from_(from), to_(to), open_(std::move(open)) {}

SRes GatedStream::Read(ISeekInStreamPtr stream, void* buffer, size_t* size) {
  GatedStream* self = &Of(stream);
  const auto at = static_cast<UInt64>(self->position_);
  // True when the read's span [at, at+size) overlaps [from_, to_). For example, with from 100 and
  // to 200, a read at 90 of 20 bytes waits.
  if (!self->opened_ && at < self->to_ && at + *size > self->from_) {
    // Polls every 5 ms. After 10000 ms it marks the wait as given up and reads anyway.
    for (int waited = 0; !self->open_(); waited += 5) {
      if (waited >= 10000) {
        self->waitedOut_ = true;
        break;
      }
      Sleep(5);
    }
    self->opened_ = true;
  }
  const SRes result = self->base_->Read(self->base_, buffer, size);
  // Advances by the count the base actually delivered in *size.
  self->position_ += static_cast<Int64>(*size);
  return result;
}

SRes GatedStream::Seek(ISeekInStreamPtr stream, Int64* offset, ESzSeek origin) {
  GatedStream* self = &Of(stream);
  const SRes result = self->base_->Seek(self->base_, offset, origin);
  if (result == SZ_OK) self->position_ = *offset;
  return result;
}

}  // namespace kwtest
