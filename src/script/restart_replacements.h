// Files of the product that only the next restart can put in place: an old
// file some program holds open without sharing can be neither overwritten
// nor moved aside, so its new copy waits beside the install folder and the
// system moves it over the old one at restart.
#pragma once
#include <7zTypes.h>

#include <cstdint>
#include <string>
#include <vector>

#include "payload/extract.h"

namespace kw {

// The error callback's answer (besides kCreateRetry, kCreateSkip and stop)
// that asks for the new file to be put in place at the next restart.
inline constexpr std::int32_t kCreateAtRestart = 3;

class RestartReplacements {
 public:
  explicit RestartReplacements(std::wstring destination, std::wstring productKey);

  // The extraction's error callback over the script's: kCreateAtRestart
  // becomes a skip for the extraction, and the file is remembered.
  CreateErrorFn Answering(CreateErrorFn scriptAnswer);

  // After the extraction went through: extracts the archive read from
  // `stream` again into a folder beside the destination, keeps only the
  // remembered files there and schedules each to replace its old copy at
  // the next restart (then the folder goes). Notes that a restart is
  // required. True when nothing was remembered.
  bool Schedule(ISeekInStreamPtr stream);

  // The folder the new copies wait in ("<destination>.restart").
  std::wstring StagingFolder() const;

 private:
  std::wstring itemPrefix_;  // what the extraction puts before an item's name
  std::wstring destination_;
  std::wstring productKey_;
  std::vector<std::wstring> names_;  // below the destination, '\'-separated
};

}  // namespace kw
