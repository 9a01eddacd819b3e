// The program's outermost control flow: prepare, choose the run, drive it.
#pragma once
#include <windows.h>

namespace kw {

// Returns the process exit code (kw::ExitCode); the daily log's last line
// names it. Script code may also end the process (os.exit, a script error):
// that goes through EndProcess, which logs the same way.
int RunInstaller(HINSTANCE instance);

}  // namespace kw
