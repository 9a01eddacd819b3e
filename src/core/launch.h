// Starting the installed program at the desktop shell's level, and bringing
// one of our windows to the front.
#pragma once
#include <windows.h>

#include <string>

namespace kw {

// The system's own explorer.exe, by its full path in the Windows folder; ""
// when that folder cannot be read. Never started by its bare name: that is
// looked for first in the folder the installer was started from, where
// anybody may have put a program of that name.
std::wstring ShellProgramPath();
// "<shell program>" "path" "parameters": the program then runs as a child of
// the shell, with the logged-on user's rights rather than ours.
std::wstring ExplorerCommand(const std::wstring& path, const std::wstring& parameters);
// Whether the shell process started.
bool ExplorerLaunch(const std::wstring& path, const std::wstring& parameters);

void BringToFront(HWND window);

}  // namespace kw
