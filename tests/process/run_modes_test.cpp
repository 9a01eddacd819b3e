// The installer as a whole: run-mode choice, the silent run's events, the
// listen-window message and the failures of start-up.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "core/handles.h"

namespace {

using namespace kwtest;

// Runs the test installers with TEMP, TMP and the events file all in the fixture's folder. Tests
// that run several cases delete the events file first, so Events() reads only the current run's
// lines.
class Installer : public TempFolderTest {
 protected:
  void SetUp() override { events = folder + L"\\events.txt"; }

  // The exe is taken from the test binaries' folder, with the arguments after one space. Callers
  // may still change the returned options before passing them to RunChild.
  ChildOptions Options(const std::wstring& exe, const std::wstring& arguments) {
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\" + exe) + L" " + arguments;
    options.environment = {{L"KW_TEST_EVENTS", events}, {L"TEMP", folder}, {L"TMP", folder}};
    return options;
  }
  // The events file holds one line per script event that ran, in the order they ran.
  std::vector<std::wstring> Events() const { return Lines(ReadTextFile(events)); }

  std::wstring events;
};

// The full event sequence of a successful silent run, in order.
const std::vector<std::wstring> kSilentEvents = {
    L"BeforeInit", L"BeforeInstall C:\\KWTest\\App true", L"OnInstall", L"BeforeComplete", L"AfterComplete"};

struct ModeCase {
  const wchar_t* arguments;
  const wchar_t* enableSilent;    // global_enable_ss_install
  const wchar_t* silentAfterInit; // global_ss_install set by QRVSE_BeforeInit
  bool silent;
};

TEST_F(Installer, ChoosesTheRunModeFromCommandLineAndGlobals) {
  // A run is silent only if the command line gives the exact value true, with quotes allowed, or
  // if the script both enables and requests it. All other combinations give a window run.
  const ModeCase cases[] = {
      {L"/InstallSlience true", L"0", L"0", true},   // the command line alone suffices
      {L"/InstallSlience TRUE", L"1", L"0", false},  // exact, case-sensitive value
      {L"/InstallSlience", L"0", L"0", false},       // presence alone is not enough
      {L"", L"1", L"1", true},                       // enabled and requested by the script
      {L"", L"0", L"1", false},                      // requested but not enabled
      {L"", L"1", L"0", false},
      {L"/InstallSlience \"true\"", L"0", L"0", true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "arguments '" << testing::PrintToString(std::wstring(c.arguments))
                                    << "' enable " << c.enableSilent << " after init " << c.silentAfterInit);
    DeleteFileW(events.c_str());
    ChildOptions options = Options(L"kwtest_events.exe", c.arguments);
    // These two variables feed the two globals named in ModeCase's field comments.
    options.environment[L"KW_TEST_ENABLE_SS"] = c.enableSilent;
    options.environment[L"KW_TEST_SS_AFTER_INIT"] = c.silentAfterInit;
    const ChildRun run = RunChild(options);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    // A window run without its skin cannot install: it fails.
    EXPECT_EQ(run.exitCode, c.silent ? 0u : 1603u);
    EXPECT_EQ(LoggedOutcome(folder), c.silent ? L"outcome: installed, exit code 0" : L"outcome: failed, exit code 1603");
    if (c.silent) {
      EXPECT_EQ(Events(), kSilentEvents);
      EXPECT_TRUE(run.HasTrace(L"tq global_ss_install==true ~!\r\n"));
      EXPECT_TRUE(run.HasTrace(L"tq start ss install!"));
    } else {
      // The window run: this build carries no skin, so it stops after the
      // failure trace of the missing skin archive, with no event but the first.
      EXPECT_EQ(Events(), std::vector<std::wstring>{L"BeforeInit"});
      EXPECT_FALSE(run.HasTrace(L"tq start ss install!"));
      bool failureTrace = false;
      // Any trace starting with "tq tq file:" counts as the failure trace; its position in the run
      // is not checked.
      for (const auto& t : run.Texts()) failureTrace |= t.rfind(L"tq tq file:", 0) == 0;
      EXPECT_TRUE(failureTrace) << "missing skin must leave the three-line failure trace";
    }
  }
}

// The caller's window: counts message 3014 and checks that every event had
// finished when it arrived.
struct Listener {
  int finishedMessages = 0;
  bool badParameters = false;
  std::wstring eventsAtMessage;
  std::wstring eventsFile;
};
// A window procedure receives no test context, so the current Listener is reached through this
// pointer. It is null outside a run, so message 3014 then falls through to DefWindowProcW.
Listener* g_listener = nullptr;

LRESULT CALLBACK ListenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 3014 && g_listener) {
    ++g_listener->finishedMessages;
    // The flag is cumulative: one message with a nonzero wParam or lParam marks the run as bad.
    g_listener->badParameters |= wParam != 0 || lParam != 0;
    // A snapshot of the events file at the moment the message arrives. Comparing it with
    // kSilentEvents shows that every event had finished by then.
    g_listener->eventsAtMessage = ReadTextFile(g_listener->eventsFile);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Installer, SilentRunNotifiesTheListenWindowOnceAfterAllEvents) {
  const kw::UniqueWindow window(CreateTestWindow(L"KWTestListener", L"listener", WS_OVERLAPPED, ListenProc));
  ASSERT_TRUE(window);
  // The handle is passed on the command line as its decimal value.
  const std::wstring handle = std::to_wstring(reinterpret_cast<std::uintptr_t>(window.Get()));

  // The same run is made with the handle bare and in quotes; both must be accepted.
  for (const std::wstring& value : {handle, L"\"" + handle + L"\""}) {
    SCOPED_TRACE(testing::Message() << "handle written as " << testing::PrintToString(value));
    DeleteFileW(events.c_str());
    Listener listener;
    listener.eventsFile = events;
    // g_listener is set only for the duration of the run and cleared right after, so the local
    // listener is never reached once it has gone.
    g_listener = &listener;
    const ChildRun run =
        RunChild(Options(L"kwtest_events.exe", L"/InstallListenWnd " + value + L" /InstallSlience true"));
    g_listener = nullptr;
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(listener.finishedMessages, 1);
    EXPECT_FALSE(listener.badParameters);
    EXPECT_EQ(Lines(listener.eventsAtMessage), kSilentEvents);

    // The events run on the main thread: the silent run's milestone trace,
    // written right before them, comes from the process's first thread.
    const int start = run.IndexOf(L"tq start ss install!");
    ASSERT_GE(start, 0);
    // The milestone trace must come from the thread that RunChild reports as the process's main
    // thread.
    EXPECT_EQ(run.traces[start].threadId, run.mainThreadId);
  }
}

TEST_F(Installer, TextChunksRunLikeCompiledOnes) {
  // The text-chunk build must produce the same events and exit code as the compiled one.
  const ChildRun run = RunChild(Options(L"kwtest_events_text.exe", L"/InstallSlience true"));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Events(), kSilentEvents);
}

struct StartFailure {
  const wchar_t* exe;
  std::vector<std::wstring> traces;  // must appear in this order
};

// A start-up failure in a chunk resource must end with 1603, show no window, and run no event.
TEST_F(Installer, ChunkResourceFailuresEndQuietlyWithTheirTraces) {
  const StartFailure cases[] = {
      {L"kwtest_no_instscript.exe",
       {L"tq LoadResource failed. Type : LUA ID : INSTSCRIPT.LUAC\r\n", L"tq DoResLua failed, INSTSCRIPT.LUAC"}},
      {L"kwtest_empty_global.exe", {L"tq ResSize == 0\r\n", L"tq DoResLua failed, GLOBAL_VAR.LUAC"}},
      {L"kwtest_bad_chunk.exe",
       {L"tq [string \"INSTSCRIPT.LUAC\"]:4: 'end' expected (to close 'function' at line 2) near <eof>\r\n",
        L"tq luaL_loadbuffer failed!\r\n", L"tq DoResLua failed, INSTSCRIPT.LUAC"}},
  };
  for (const StartFailure& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.exe)));
    DeleteFileW(events.c_str());
    bool sawWindow = false;
    ChildOptions options = Options(c.exe, L"/InstallSlience true");
    options.whileRunning = [&](DWORD pid) { sawWindow |= FindVisibleWindow(pid) != nullptr; };
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_FALSE(sawWindow);
    EXPECT_TRUE(Events().empty()) << "no event may run";
    int at = 0;
    // The expected traces are matched in order, each searched for after the previous match. The
    // traces between them may be anything.
    for (const std::wstring& trace : c.traces) {
      const int found = run.IndexOf(trace, at);
      EXPECT_GE(found, 0) << "missing trace " << testing::PrintToString(trace);
      if (found >= 0) at = found + 1;
    }
  }
}

TEST_F(Installer, StartDeletesTheLeftoverLogAndEarlierDailyLogs) {
  // "Install.log" and an earlier dated log must both be deleted at start. A file with a different
  // extension must be kept.
  ASSERT_TRUE(WriteBytes(folder + L"\\Install.log", "left over"));
  ASSERT_TRUE(WriteBytes(folder + L"\\Install_2001-01-01.log", "old"));
  ASSERT_TRUE(WriteBytes(folder + L"\\install_keep.txt", "keep"));
  const ChildRun run = RunChild(Options(L"kwtest_events.exe", L"/InstallSlience true"));
  EXPECT_EQ(run.exitCode, 0u);
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t today[64];
  // Today's log name uses the local date, with a zero-padded year, month and day:
  // "\Install_YYYY-MM-DD.log".
  swprintf(today, 64, L"\\Install_%04d-%02d-%02d.log", now.wYear, now.wMonth, now.wDay);
  EXPECT_TRUE(FileExists(folder + today));
  EXPECT_FALSE(FileExists(folder + L"\\Install.log"));
  EXPECT_FALSE(FileExists(folder + L"\\Install_2001-01-01.log"));
  EXPECT_TRUE(FileExists(folder + L"\\install_keep.txt"));
}

// The delayed deletions the system has been asked for, source names as
// written ("\\??\\" + path).
std::vector<std::wstring> PendingRenames() {
  std::vector<std::wstring> names;
  kw::UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    key.Receive()) != ERROR_SUCCESS)
    return names;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // One zero-filled character more than the value's size, so the list ends in a null even if the
    // stored value does not.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                     &size);
    // Reads the null-separated strings in turn and stops at the first empty one or at the end of
    // the buffer.
    for (std::size_t at = 0; at < text.size() && text[at];) {
      const std::size_t end = text.find(L'\0', at);
      names.push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  return names;
}

// Without a usable temp folder the log steps would run in the current
// folder (deleting "Install" and "Install_*" files there): they are skipped.
TEST_F(Installer, WithoutAUsableTempFolderTheLogStepsAreSkipped) {
  const std::wstring current = folder + L"\\started here";
  ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
  // Names that match the log steps' patterns, created in the working folder. Each must still hold
  // "mine" afterwards.
  const std::vector<std::wstring> kept = {L"Install", L"Install.log", L"Install_notes.txt", L"Install_2001-01-01.log"};
  for (const std::wstring& name : kept) ASSERT_TRUE(WriteBytes(current + L"\\" + name, "mine"));
  const struct {
    const char* what;
    std::wstring temp;
  } cases[] = {{"longer than a path", L"C:\\" + std::wstring(300, L't')}, {"missing", folder + L"\\no such folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildOptions options = Options(L"kwtest_events.exe", L"/InstallSlience true");
    options.environment[L"TEMP"] = options.environment[L"TMP"] = c.temp;
    options.workingFolder = current;
    // Comparing the pending deletions before and after the run shows that the run scheduled none.
    const std::vector<std::wstring> pendingBefore = PendingRenames();
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Events(), kSilentEvents);
    EXPECT_TRUE(run.HasTrace(L"tq No usable temporary folder: the log steps are skipped.\r\n"));
    for (const std::wstring& name : kept) EXPECT_EQ(ReadBytes(current + L"\\" + name), "mine") << name;
    EXPECT_EQ(PendingRenames(), pendingBefore);
    // The unusable temp path must not be created by the run.
    EXPECT_FALSE(FileExists(c.temp)) << "nothing made the folder";
    DeleteFileW(events.c_str());
  }
}

}  // namespace

namespace {

TEST_F(Installer, ScriptWithOnlyTheMainEventInstalls) {
  // A script that defines only OnInstall must still install, with that event as the only one
  // recorded.
  const ChildRun run = RunChild(Options(L"kwtest_only_on_install.exe", L"/InstallSlience true"));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"OnInstall"});
}

}  // namespace
