// The native script library inside a real installer: the log channel, a
// real message box, COM registration under the installer's restricted
// library search, and the command line the script sees.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "child_process.h"
#include "temp_folder.h"
#include "core/handles.h"

namespace {

using namespace kwtest;

class InstallerLibrary : public TempFolderTest {
 protected:
  // Builds a silent run of the library test program and expects it to start, finish before timing
  // out, and exit with 0. The caller's environment map is taken by value; KW_TEST_CALLS, TEMP and
  // TMP are written over any entries with the same keys. Because TEMP and TMP point at the
  // fixture's folder, the daily log is written there. extraArguments is appended with no
  // separator, so callers start it with a space.
  ChildRun Run(const std::wstring& calls, std::map<std::wstring, std::wstring> environment = {},
               const std::wstring& extraArguments = L"", std::function<void(DWORD)> whileRunning = nullptr) {
    ChildOptions options;
    options.commandLine = Quote(Exe()) + L" /InstallSlience true" + extraArguments;
    environment[L"KW_TEST_CALLS"] = calls;
    environment[L"TEMP"] = folder;
    environment[L"TMP"] = folder;
    options.environment = environment;
    options.whileRunning = std::move(whileRunning);
    ChildRun run = RunChild(options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    // HasFailure() counts every failure in the test so far, not only the ones above. Any earlier
    // failure therefore also prints the child's traces.
    if (HasFailure()) ADD_FAILURE() << "traces: " << testing::PrintToString(run.Texts());
    return run;
  }

  static std::wstring Exe() { return ExeFolder() + L"\\kwtest_library.exe"; }
};

TEST_F(InstallerLibrary, LogoutWritesTheTraceAndAPrefixedLogLine) {
  // The tick count makes the token differ between runs, so the trace and log text searched for
  // below are specific to this call.
  const std::wstring token = L"token" + std::to_wstring(GetTickCount());
  const ChildRun run = Run(L"logout", {{L"KW_TEST_TOKEN", token}});
  // Wine hands debug strings on in the ANSI code page: the trace is checked
  // with plain text, the log with the Chinese text.
  EXPECT_TRUE(run.HasTrace(L"tq trace line " + token)) << testing::PrintToString(run.Texts());
  const std::wstring text = L"log line 中文 " + token;

  WIN32_FIND_DATAW entry;
  // The first file matching Install_*.log in the fixture's folder is taken as the daily log.
  ASSERT_TRUE(kw::UniqueFind(FindFirstFileW((folder + L"\\Install_*.log").c_str(), &entry))) << "the daily log";
  const std::wstring log = ReadTextFile(folder + L"\\" + entry.cFileName);
  const auto at = log.find(L"] log:" + text);
  ASSERT_NE(at, std::wstring::npos) << testing::PrintToString(log);
  // Cuts from just after the preceding newline up to and including the ']' at `at`. On the log's
  // first line rfind gives npos, and the unsigned arithmetic wraps: the start becomes 0 and the
  // length becomes at + 1.
  const std::wstring line = log.substr(log.rfind(L'\n', at) + 1, at - log.rfind(L'\n', at));
  // "[date] [info] [thread] [lib_system.cpp Lua_Logout: 42] log:..."
  EXPECT_NE(line.find(L"[info] "), std::wstring::npos) << testing::PrintToString(line);
  const auto prefix = line.find(L"[lib_system.cpp Lua_Logout: ");
  ASSERT_NE(prefix, std::wstring::npos) << testing::PrintToString(line);
  // The prefix is 28 characters long, and the last character of line is the ']' before " log:".
  // Example: for "[lib_system.cpp Lua_Logout: 42]" with prefix 0 and size 31, this is substr(28,
  // 2), which gives "42".
  const std::wstring number = line.substr(prefix + 28, line.size() - prefix - 29);
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of(L"0123456789"), std::wstring::npos) << testing::PrintToString(line);
}


// Nobody answers a box in a silent run: none is shown, and each is answered
// with its default button, as if a person had pressed Enter.
TEST_F(InstallerLibrary, MsgBoxInASilentRunAnswersWithTheDefaultButtonUnshown) {
  // Each case pairs a box's flags with the button a silent run must report. When the default
  // button named by the flags does not exist, the expected answer is the first button.
  const struct {
    UINT flags;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON2, IDCANCEL},
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, IDOK},  // Help closes nothing: the first
  };
  std::wstring flags;
  // The program receives all flag values in one variable, each followed by a space. Since MB_OK is
  // 0, the list starts with "0 ".
  for (const auto& c : cases) flags += std::to_wstring(c.flags) + L" ";
  bool sawWindow = false;
  // The callback polls for any visible window of the child while it runs. One sighting sets
  // sawWindow for good.
  const ChildRun run = Run(L"msgbox", {{L"KW_TEST_BOX_FLAGS", flags}}, L"",
                           [&](DWORD pid) { sawWindow |= FindVisibleWindow(pid) != nullptr; });
  EXPECT_FALSE(sawWindow);
  const std::wstring log = ReadTextFile(DailyLog(folder));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    // Each box must be traced as "tq msgbox:<flags>:<answer>" and logged with its caption and
    // text. The cases are checked independently, not in order.
    EXPECT_TRUE(run.HasTrace(L"tq msgbox:" + std::to_wstring(c.flags) + L":" + std::to_wstring(c.answer)))
        << testing::PrintToString(run.Texts());
    EXPECT_NE(log.find(L"box not shown (silent run), answered " + std::to_wstring(c.answer) + L": KW test box: box " +
                       std::to_wstring(c.flags)),
              std::wstring::npos);
  }
}

// Both the server and the library it imports are copied into the temp folder only. Loading the
// server therefore depends on its imports being found beside it.
TEST_F(InstallerLibrary, RegSvr32LoadsAServerWhoseImportsLieBesideIt) {
  // Neither library is in the installer's folder or the system folder.
  for (const wchar_t* name : {L"com_probe.dll", L"com_probe_dep.dll"})
    ASSERT_TRUE(CopyFileW((ExeFolder() + L"\\" + name).c_str(), (folder + L"\\" + name).c_str(), FALSE));
  const std::wstring dll = folder + L"\\com_probe.dll";
  const ChildRun run = Run(L"register", {{L"KW_TEST_COM_DLL", dll}});
  EXPECT_TRUE(run.HasTrace(L"tq register:true"));
  EXPECT_TRUE(run.HasTrace(L"tq unregister:true"));
  // The probe's ".calls" file beside the DLL must hold exactly the two calls, registration first.
  EXPECT_EQ(ReadBytes(dll + L".calls"), "register\nunregister\n");
}

TEST_F(InstallerLibrary, FailuresAndMilestonesAreTraced) {
  // A file to point the shortcut at; its content does not matter.
  ASSERT_TRUE(WriteBytes(folder + L"\\target.exe", "x"));
  const ChildRun run = Run(L"traces", {{L"KW_TEST_DIR", folder}});
  // Each message; failures of system calls add the source position and error.
  struct Expected {
    std::wstring line;
    bool withPosition;
  };
  // withPosition marks the failures of system calls. Each of these must be followed by three
  // traces that start "tq tq file:", "tq tq line:" and "tq tq err:", in that order.
  const Expected expected[] = {
      {L"tq Fun:Lua_Exec, Description:" + folder + L"\\missing.exe it's not exists!\r\n", false},
      {L"tq Save Shortcut " + folder + L"\\links\\target.lnk \r\n", false},
      {L"tq Unknow Error in fun:Lua_SCM\r\n", true},
      {L"tq SHGetSpecialFolderPathW csidl=127 failed!\r\n", true},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::PrintToString(e.line));
    const int at = run.IndexOf(e.line);
    ASSERT_GE(at, 0) << testing::PrintToString(run.Texts());
    // When the message is the last trace, next is empty, so a position is reported as absent
    // instead of being read out of range.
    const std::wstring next = at + 1 < static_cast<int>(run.traces.size()) ? run.traces[at + 1].text : L"";
    EXPECT_EQ(next.rfind(L"tq tq file:", 0) == 0, e.withPosition) << testing::PrintToString(next);
    if (!e.withPosition) continue;
    // The following two traces are indexed only after this check proves that they exist.
    ASSERT_LT(at + 3, static_cast<int>(run.traces.size()));
    EXPECT_EQ(run.traces[at + 2].text.rfind(L"tq tq line:", 0), 0u);
    EXPECT_EQ(run.traces[at + 3].text.rfind(L"tq tq err:", 0), 0u);
  }
}

TEST_F(InstallerLibrary, CommandLineArgumentsStartWithTheProgram) {
  // The quotes group "two words" into one argument, which the script must see without them.
  const ChildRun run = Run(L"argv", {}, L" /KWFlag \"two words\"");
  const std::wstring expected[] = {L"tq argv:1:" + Exe(), L"tq argv:2:/InstallSlience", L"tq argv:3:true",
                                   L"tq argv:4:/KWFlag", L"tq argv:5:two words", L"tq module:" + Exe()};
  int from = 0;
  // Each line is searched for from just after the previous match, so the order is enforced. A
  // missing line fails but leaves from unchanged, so the rest are still checked.
  for (const std::wstring& line : expected) {
    const int at = run.IndexOf(line, from);
    EXPECT_GE(at, from) << testing::PrintToString(line);
    if (at >= 0) from = at + 1;
  }
  // A sixth argument would mean something beyond the command line above reached the script.
  EXPECT_FALSE(run.HasTrace(L"tq argv:6:")) << "nothing more";
}

}  // namespace
