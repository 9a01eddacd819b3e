// Writes every item of a 7z archive below a destination folder.
#pragma once
#include <7zTypes.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "payload/interrupted_extraction.h"

namespace kw {

// Called with the full path of each file just written (not for directories,
// nor for files skipped).
using ExtractProgressFn = std::function<void(const std::wstring& path)>;
// Called with the full path and the system error of a file that cannot be
// created, or of an old file that cannot be moved aside to make way for it
// (open in a program that does not share deletion). Answer kCreateRetry to
// try once more, kCreateSkip to leave the file as it is and go on, anything
// else to stop.
using CreateErrorFn = std::function<std::int32_t(const std::wstring& path, std::uint32_t error)>;
inline constexpr std::int32_t kCreateRetry = 0;
inline constexpr std::int32_t kCreateSkip = 1;
// The answer that leaves the new file for the next restart (an old file held
// open without sharing): the walk writes it where the StageAtRestartFn says
// instead, makes no progress call for it and goes on. Without that function
// the answer stops, as any other.
inline constexpr std::int32_t kCreateAtRestart = 3;
// Called with the full path of such a file; returns where its new copy waits
// (its folder made), or "" when it cannot (the extraction then fails).
using StageAtRestartFn = std::function<std::wstring(const std::wstring& path)>;

// Files are written in pieces of at most this many bytes.
inline constexpr std::uint32_t kFileWritePiece = 4u << 20;

// Where an extraction's time went (the benchmark prints it). Seconds of
// wall time on the walk's thread, except decodeSeconds: the decoding
// threads' time, all together, which overlaps the walk.
struct ExtractionProfile {
  double checkAndPlanSeconds = 0;  // names checked, destination listed, undo plan on disk
  double waitSeconds = 0;          // the walk waiting for decoded bytes (a whole block, or an item of it)
  double createSeconds = 0;        // old files moved aside, folders and files created
  double writeSeconds = 0;         // file contents written
  double finishSeconds = 0;        // times, closing, attributes, progress calls
  double commitSeconds = 0;        // success recorded, aside copies deleted (or the roll back)
  double decodeSeconds = 0;
  unsigned decodingThreads = 0;
  std::size_t peakDecodedBytes = 0;  // decoded blocks held at once, at most
  std::uint32_t files = 0;
};

// Opens the archive read from `stream` and writes its items below
// `destination` (which must exist), in archive order. Returns 0, a decoder
// result code (1 corrupt data, 2 out of memory, 3 CRC, 4 unsupported,
// 16 malformed, 17 not an archive, ...), or 11 when a file cannot be created,
// written or closed. An archive whose item names would leave the destination
// is refused with 16 before anything is written. The first failure stops the
// walk, and the destination gets back exactly what it held before: every
// replaced file (moved aside, not copied, before it was overwritten) with
// its times and attributes, and nothing the extraction created. On success
// the hidden aside folder below the destination is deleted in the
// background (WaitForExtractionCleanups). A run that
// is killed is undone by the next start (RestoreInterruptedExtraction with
// the same `productKey`).
SRes ExtractArchive(ISeekInStreamPtr stream, const std::wstring& destination, const ExtractProgressFn& progress,
                    const CreateErrorFn& onCreateError, const std::wstring& productKey = kDefaultProductKey,
                    ExtractionProfile* profile = nullptr, const StageAtRestartFn& stageAtRestart = nullptr);

// The script's file functions report each file they move. When the error
// callback moves the old file that is in the way (and answers
// kCreateRetry), the extraction takes it from there into its aside copies:
// a failure later brings it back to its place.
void NoteFileMoved(const std::wstring& source, const std::wstring& target);

// After a successful extraction the old files' aside copies are deleted on a
// background thread, while the caller goes on; this waits until every such
// deletion has ended. Programs end it before they exit (it is an exit wait
// of CloseRun).
void WaitForExtractionCleanups();

// The benchmark's comparison, which the installer never calls: the same walk
// without the undo record, as extractions were before it (old files
// overwritten in place; a failure leaves whatever was written).
SRes ExtractArchiveWithoutUndo(ISeekInStreamPtr stream, const std::wstring& destination,
                               ExtractionProfile* profile = nullptr);

}  // namespace kw
