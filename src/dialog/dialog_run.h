// The install dialog's part of the window run.
#pragma once
#include <windows.h>

#include "core/exit_codes.h"

namespace kw {

class PayloadCheck;

// Creates the dialog window, runs the framework's message loop until the
// window is destroyed, then shuts the framework down. Returns how the run
// ended: installed (0 or 3010), cancelled, damaged package, failed.
ExitCode RunInstallDialog(HWND listenWindow, PayloadCheck& payloadCheck);

}  // namespace kw
