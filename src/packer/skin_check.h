// A vendor's skin checked as the engine will read it, before anything is
// written: the markup parsed by the engine's own parser out of the skin
// archive the packer made, every file it names present, the controls the
// install dialog needs present and of their class, fonts defined, the string
// table's names known.
#pragma once
#include <string>
#include <vector>

namespace kwpack {

// Throws PackError listing every mistake, each with its file and what to fix;
// returns what the engine takes but is likely wrong.
std::vector<std::wstring> CheckSkin(const std::string& zip);

}  // namespace kwpack
