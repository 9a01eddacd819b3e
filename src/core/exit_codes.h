// The installer's process exit codes: the ones deployment tools already read
// from Windows Installer packages, so an administrator's tooling needs no
// table of ours.
#pragma once

namespace kw {

enum class ExitCode : unsigned {
  kInstalled = 0,            // the product is installed and complete
  kDamagedPackage = 1620,    // the payload failed its check; nothing changed
  kCancelled = 1602,         // the person stopped before anything was installed
  kFailed = 1603,            // extraction, a script or the free space failed; the previous state is back
  kAlreadyRunning = 1618,    // another installation of this product is running
  kRestartRequired = 3010,   // installed, but a file of it is put in place only at restart
};

constexpr unsigned ToProcessCode(ExitCode code) { return static_cast<unsigned>(code); }

}  // namespace kw
