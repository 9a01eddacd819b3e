// The names the log's last line gives each exit code, and the code of an
// installation that needs a restart to be complete.
#include <gtest/gtest.h>

#include <string>

#include "core/outcome.h"

namespace {

TEST(Outcome, EveryExitCodeHasItsOwnName) {
  const struct {
    kw::ExitCode code;
    const char* name;
  } cases[] = {
      {kw::ExitCode::kInstalled, "installed"},
      {kw::ExitCode::kRestartRequired, "installed, complete after a restart"},
      {kw::ExitCode::kCancelled, "cancelled"},
      {kw::ExitCode::kFailed, "failed"},
      {kw::ExitCode::kAlreadyRunning, "another installation is running"},
      {kw::ExitCode::kDamagedPackage, "damaged package"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(kw::OutcomeName(kw::ToProcessCode(c.code))), c.name);
  EXPECT_EQ(std::string(kw::OutcomeName(1)), "unknown");
}

// One test: the note is process-wide and cannot be taken back.
TEST(Outcome, AFilePutInPlaceAtRestartMakesTheInstallation3010) {
  EXPECT_EQ(kw::CompletedInstallCode(), kw::ExitCode::kInstalled);
  kw::NoteRestartRequired();
  EXPECT_EQ(kw::CompletedInstallCode(), kw::ExitCode::kRestartRequired);
}

}  // namespace
