// The window run: the skinned install dialog drives the installation.
#pragma once
#include <windows.h>

#include <string>

#include "core/exit_codes.h"

namespace kw {

class PayloadCheck;

// Creates the install dialog and runs the message loop until the dialog is
// destroyed; returns how the run ended. The dialog sits above this folder, so
// the program's entry hands it over; without one the window run ends after
// its preparation. The dialog waits for `payloadCheck` before the install
// starts and refuses a damaged package.
using InstallDialogRun = ExitCode (*)(HWND listenWindow, PayloadCheck& payloadCheck);
void SetInstallDialogRun(InstallDialogRun run);

ExitCode RunWindowed(HINSTANCE instance, int appId, const std::wstring& tempLogPath, PayloadCheck& payloadCheck);

// Reads the skin's string table before any script runs, so that a box of the
// start-up (a script error among them) already shows the vendor's texts.
void LoadSkinTexts(HINSTANCE instance);

}  // namespace kw
