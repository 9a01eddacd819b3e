/*
 * Maps exit codes to names and writes the closing log line, keeps a list of waits for background
 * work, and holds a flag that picks the code of a finished install. CloseRun runs every registered
 * wait before logging; EndProcess adds ExitProcess after that.
 */
#include "core/outcome.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/log.h"

namespace kw {

namespace {

std::atomic<bool> g_restartRequired{false};

std::mutex& ExitWaitsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<void (*)()>& ExitWaits() {
  static std::vector<void (*)()> waits;
  return waits;
}

}  // namespace

const char* OutcomeName(unsigned code) {
  switch (static_cast<ExitCode>(code)) {
    case ExitCode::kInstalled: return "installed";
    case ExitCode::kRestartRequired: return "installed, complete after a restart";
    case ExitCode::kCancelled: return "cancelled";
    case ExitCode::kFailed: return "failed";
    case ExitCode::kAlreadyRunning: return "another installation is running";
    case ExitCode::kDamagedPackage: return "damaged package";
  }
  // Any value outside ExitCode's six, such as 5.
  return "unknown";
}

void LogOutcome(unsigned code) { KW_LOG_INFO("outcome: {}, exit code {}", OutcomeName(code), code); }

void AddExitWait(void (*wait)()) {
  const std::lock_guard<std::mutex> lock(ExitWaitsMutex());
  std::vector<void (*)()>& waits = ExitWaits();
  // A wait already listed is not added again, so it runs once per CloseRun.
  if (std::find(waits.begin(), waits.end(), wait) == waits.end()) waits.push_back(wait);
}

namespace {

void RunExitWaits() {
  // Copies the list under the lock and calls the waits outside it, so a wait may call AddExitWait
  // without deadlocking.
  std::vector<void (*)()> waits;
  {
    const std::lock_guard<std::mutex> lock(ExitWaitsMutex());
    waits = ExitWaits();
  }
  for (void (*wait)() : waits) wait();
}

}  // namespace

unsigned CloseRun(unsigned code) {
  RunExitWaits();
  LogOutcome(code);
  return code;
}

void EndProcess(unsigned code) { ExitProcess(CloseRun(code)); }

void NoteRestartRequired() { g_restartRequired = true; }

// The flag is atomic, so NoteRestartRequired may be called from any thread before this is read.
ExitCode CompletedInstallCode() {
  return g_restartRequired ? ExitCode::kRestartRequired : ExitCode::kInstalled;
}

}  // namespace kw
