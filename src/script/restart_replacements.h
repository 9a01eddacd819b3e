// Files of the product that only the next restart can put in place: an old
// file some program holds open without sharing can be neither overwritten
// nor moved aside, so its new copy waits beside the install folder and the
// system moves it over the old one at restart.
#pragma once
#include <string>
#include <vector>

#include "payload/extract.h"

namespace kw {

class RestartReplacements {
 public:
  explicit RestartReplacements(std::wstring destination);

  // For the extraction: where the new copy of a file the error callback
  // answered kCreateAtRestart for waits ("<destination>.restart\<name>"),
  // written in the extraction's own pass, so that a failure there fails
  // (and undoes) the extraction.
  StageAtRestartFn Staging();

  // After the extraction went through: schedules each waiting copy to
  // replace its old file at the next restart (then the folder goes) and
  // notes that a restart is required. True when nothing waits.
  bool Schedule();
  // After the extraction failed: the copies written and the folders made
  // for them go.
  void Discard();

  // The folder the new copies wait in ("<destination>.restart").
  std::wstring StagingFolder() const;

 private:
  std::wstring itemPrefix_;  // what the extraction puts before an item's name
  std::wstring destination_;
  std::vector<std::wstring> names_;         // below the destination, '\'-separated
  std::vector<std::wstring> madeFolders_;   // in the order they were made
};

}  // namespace kw
