// Script sources compiled to the binary chunks the engine loads.
#pragma once
#include <string>
#include <vector>

namespace kwpack {

// The Lua 5.2 chunk of the scripts at paths, in this program's own format
// (32-bit int and size_t, like the engine), with their line information
// under each script's file name: the chunk luac writes of the files in their
// folder (several files: one chunk that runs them in order).
// A syntax error throws PackError with the file and line as Lua reports them.
std::string CompileChunk(const std::vector<std::wstring>& paths);

}  // namespace kwpack
