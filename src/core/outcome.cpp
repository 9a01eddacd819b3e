#include "core/outcome.h"

#include <windows.h>

#include <atomic>

#include "core/log.h"

namespace kw {

namespace {

std::atomic<bool> g_restartRequired{false};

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
  return "unknown";
}

void LogOutcome(unsigned code) { KW_LOG_INFO("outcome: {}, exit code {}", OutcomeName(code), code); }

void EndProcess(unsigned code) {
  LogOutcome(code);
  ExitProcess(code);
}

void NoteRestartRequired() { g_restartRequired = true; }

ExitCode CompletedInstallCode() {
  return g_restartRequired ? ExitCode::kRestartRequired : ExitCode::kInstalled;
}

}  // namespace kw
