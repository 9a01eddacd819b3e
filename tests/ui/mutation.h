// Mutation runs over the skin parser and the archive reader: documents and
// archives derived from a small seed corpus by random edits (fixed seed, so
// every run is the same) are fed in from buffers that end at, or start right
// after, an inaccessible page, so a read or write outside them faults.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

struct MutationReport {
  int markupRuns = 0;
  int markupParsed = 0;
  int archiveRuns = 0;
  int archivesOpened = 0;
  int entriesRead = 0;
  std::vector<std::string> faults;  // broken invariants, with the iteration
};

struct MutationCorpus {
  std::vector<std::string> markup;
  std::vector<std::string> archives;
};

// The built-in markup seeds plus the given archives.
MutationCorpus DefaultCorpus(std::vector<std::string> archives);

MutationReport RunMutations(const MutationCorpus& corpus, std::uint32_t seed, int iterations);

// Hostile skins: markup that includes itself, repeats an include two billion
// times or nests thousands of levels, and images whose decoded size or
// drawing would fill the address space. They are written into `folder`,
// which becomes the resource folder for the run, and fed to the builder, the
// first-view planner, the image loader and the prefetch thread. Each must
// fail like a broken skin (no control tree, a missing image), never crash;
// a skin inside the limits must still build. Returns the broken invariants.
std::vector<std::string> RunHostileSkins(const std::wstring& folder);

// The hostile skin files alone, written into `folder` (made if missing), for
// checks of whole processes; false when one cannot be written.
bool WriteHostileSkins(const std::wstring& folder);
// The skin files among them that a window must refuse to build.
std::vector<std::wstring> RefusedHostileSkins();

}  // namespace kwtest
