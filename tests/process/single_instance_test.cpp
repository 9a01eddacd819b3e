// One installer at a time: a second one brings the first forward and leaves.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "child_process.h"
#include "temp_folder.h"
#include "core/handles.h"
#include "installer/instance.h"

namespace {

using namespace kwtest;

// Names live in the session's Local namespace, and the tag, the process id and the tick count keep
// them apart between tests and between runs, e.g. "Local\kwtest-id-4120-987654".
std::wstring UniqueName(const wchar_t* tag) {
  return std::wstring(L"Local\\kwtest-") + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64());
}

// Opening with SYNCHRONIZE only asks whether a mutex of exactly this name exists; the UniqueHandle
// closes the handle at once, so the check keeps nothing open.
bool MutexExists(const std::wstring& name) {
  return kw::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())).Valid();
}

TEST(SingleInstance, NameCarriesTheApplicationIdUnlessItIsZero) {
  const std::wstring name = UniqueName(L"id");
  // A null return means no earlier holder of the name was found: this call became the first
  // instance and keeps its mutex for the rest of the process.
  EXPECT_EQ(kw::CreateAppInstance(name.c_str(), 163), nullptr) << "first instance";
  // The id is appended as decimal text with no separator, so the object is name + "163" and the
  // bare name stays free.
  EXPECT_TRUE(MutexExists(name + L"163"));
  EXPECT_FALSE(MutexExists(name));

  const std::wstring bare = UniqueName(L"bare");
  EXPECT_EQ(kw::CreateAppInstance(bare.c_str(), 0), nullptr);
  EXPECT_TRUE(MutexExists(bare)) << "application id 0 gives the bare name";

  // The repeated name returns a non-null handle; the UniqueHandle closes it when the test ends.
  const kw::UniqueHandle second(kw::CreateAppInstance(bare.c_str(), 0));
  EXPECT_NE(second.Get(), nullptr) << "the same name again finds the first";
}

TEST(SingleInstance, OverLongNameIsCutSafelyAndStillMeets) {
  // Four hundred extra units carry the name far past MAX_PATH, so it has to be cut before the
  // mutex is made.
  const std::wstring name = UniqueName(L"long") + std::wstring(400, L'n');
  EXPECT_EQ(kw::CreateAppInstance(name.c_str(), 12345), nullptr);
  EXPECT_NE(kw::UniqueHandle(kw::CreateAppInstance(name.c_str(), 12345)).Get(), nullptr);
  // The mutex is the first MAX_PATH - 1 = 259 units, all from the name itself, so the id 12345
  // that would follow is dropped; both calls still meet on that cut name.
  EXPECT_TRUE(MutexExists(name.substr(0, MAX_PATH - 1)));
}

// Fixture in which this test process is the first installer and kwtest_events.exe, started by
// RunSecond, is the second.
class SecondInstaller : public TempFolderTest {
 protected:
  void SetUp() override {
    mutexName = UniqueName(L"installer");
    // This test plays the first installer: it holds the mutex and owns a
    // minimized window of the dialog's class.
    ASSERT_EQ(kw::CreateAppInstance(mutexName.c_str(), 0), nullptr);
    // The second installer looks for a window of this class; starting it minimized lets the test
    // see afterwards whether it was restored.
    window.Reset(CreateTestWindow(L"CDlgInstall", L"first installer", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE));
    ASSERT_TRUE(window);
    ASSERT_TRUE(IsIconic(window.Get()));
  }

  ChildRun RunSecond(const std::wstring& arguments) {
    // Removed before each run, so the file's presence afterwards comes only from this run's
    // events.
    DeleteFileW((folder + L"\\events.txt").c_str());
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_events.exe") + L" " + arguments;
    // KW_TEST_MUTEX points the child at the fixture's mutex; TEMP and TMP keep its temporary files
    // inside the test folder.
    options.environment = {{L"KW_TEST_EVENTS", folder + L"\\events.txt"},
                           {L"KW_TEST_MUTEX", mutexName},
                           {L"TEMP", folder},
                           {L"TMP", folder}};
    // Called while the child runs; once any visible window of the child is seen the flag stays
    // true, which catches a second installer that shows its own dialog.
    options.whileRunning = [&](DWORD pid) { sawWindow |= FindVisibleWindow(pid) != nullptr; };
    return RunChild(options);
  }

  std::wstring mutexName;
  kw::UniqueWindow window;
  bool sawWindow = false;
};

// One test: a window of the dialog's class is found system-wide, so no other
// test may own one meanwhile.
TEST_F(SecondInstaller, LeavesWithoutTheSilenceOptionAndProceedsWithIt) {
  const ChildRun run = RunSecond(L"");
  // Exit code 1618 goes with the logged outcome that another installation is running.
  EXPECT_EQ(run.exitCode, 1618u);
  EXPECT_EQ(LoggedOutcome(folder), L"outcome: another installation is running, exit code 1618");
  EXPECT_FALSE(sawWindow);
  EXPECT_TRUE(run.HasTrace(L"tq CreateAppInstance return true"));
  EXPECT_TRUE(run.HasTrace(L"tq  szObjectName = " + mutexName + L" "));
  EXPECT_FALSE(FileExists(folder + L"\\events.txt")) << "no event runs in the second installer";
  // The window belongs to this thread, so whatever the child sent or posted to it is handled only
  // while this thread drains its queue; without it the window could still read as minimized.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(IsIconic(window.Get())) << "the first installer's window was restored";
  EXPECT_TRUE(IsWindowVisible(window.Get()));

  for (const wchar_t* arguments : {L"/InstallSlience", L"/InstallSlience TRUE", L"/InstallSlience true"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(arguments)));
    const ChildRun proceeding = RunSecond(arguments);
    // Only the exact value runs silently; a window run without a skin fails.
    EXPECT_EQ(proceeding.exitCode, std::wstring(arguments) == L"/InstallSlience true" ? 0u : 1603u);
    EXPECT_FALSE(proceeding.HasTrace(L"tq CreateAppInstance return true"));
    // rfind at position 0 checks that the events file begins with BeforeInit, the first event the
    // child runs.
    EXPECT_EQ(ReadTextFile(folder + L"\\events.txt").rfind(L"BeforeInit\r\n", 0), 0u)
        << "it went on to run its events";
  }
}

// A configuration without "global_install_mutex_guid", or with an empty one,
// gets the installer's own default name with its application id.
TEST(SingleInstance, WithoutAConfiguredNameTheDefaultMutexIsUsed) {
  const TempFolder temp(L"defaultmutex");
  const std::wstring& folder = temp.Get();
  for (const wchar_t* configured : {L"<none>", L"<empty>"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(configured)));
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_events.exe") + L" /InstallSlience true";
    options.environment = {{L"KW_TEST_EVENTS", folder + L"\\events.txt"}, {L"KW_TEST_MUTEX", configured},
                           {L"KW_TEST_APP_ID", L"7"}, {L"TEMP", folder}, {L"TMP", folder}};
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.HasTrace(L"tq  szObjectName = Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}7 "))
        << testing::PrintToString(run.Texts());
  }
}

}  // namespace
