// How a run ends: its exit code, and the daily log's last line naming it.
#pragma once
#include "core/exit_codes.h"

namespace kw {

// "installed", "cancelled", ... for a code of ExitCode; "unknown" otherwise.
const char* OutcomeName(unsigned code);

// The log line that closes a run: "outcome: <name>, exit code <code>".
void LogOutcome(unsigned code);

// Work a run leaves to a background thread (deleting moved-aside copies
// after an extraction) must end before the process does: the wait is
// registered once and called by CloseRun.
void AddExitWait(void (*wait)());

// The end of a run: waits for the registered background work, then logs
// the outcome line. Returns `code`.
unsigned CloseRun(unsigned code);

// CloseRun, then ends the process with `code`, from any thread.
[[noreturn]] void EndProcess(unsigned code);
[[noreturn]] inline void EndProcess(ExitCode code) { EndProcess(ToProcessCode(code)); }

// A file of the product can be put in place only at the next restart
// (MoveFileEx with a target, delayed until reboot). Deleting moved-aside
// copies at restart does not count: the product is complete without that.
void NoteRestartRequired();
// 3010 once NoteRestartRequired was called, else 0: the code of an
// installation that went through.
ExitCode CompletedInstallCode();

}  // namespace kw
