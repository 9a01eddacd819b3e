// A run-time script error: the report in a message box (in a silent run: in
// the daily log, with no box), then exit code 1603.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "child_process.h"
#include "temp_folder.h"

namespace {

using namespace kwtest;

constexpr wchar_t kCaption[] = L":-( 杯具，脚本执行时发生错误";
constexpr wchar_t kRequest[] = L"请向我们反馈以上错误信息，以便我们改善产品质量！";

struct SeenBox {
  int boxes = 0;
  std::wstring caption, text;
  LONG style = 0;
};

// Reads the installer's message box and presses its OK button, as a person
// would. Nothing here may wait for the box's thread: it is a debuggee, and
// stops whenever it writes a trace until the debugging thread (ours) goes on.
void AnswerMessageBox(DWORD pid, SeenBox& seen) {
  HWND box = FindVisibleWindow(pid, L"#32770");
  if (!box || seen.boxes > 0) return;
  HWND textControl = GetDlgItem(box, 0xFFFF);
  const std::wstring caption = WindowText(box), text = textControl ? WindowText(textControl) : std::wstring();
  if (caption.empty() || text.empty()) return;  // busy: look again on the next tick
  seen.caption = caption;
  seen.text = text;
  seen.style = GetWindowLongW(box, GWL_STYLE);
  ++seen.boxes;
  HWND ok = GetDlgItem(box, IDOK);
  EXPECT_NE(ok, nullptr) << "the box has an OK button";
  EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "and only that";
  if (ok) PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

int CountLinesStartingWith(const std::wstring& text, const std::wstring& prefix) {
  int count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) ++count;
    start = end + 1;
  }
  return count;
}

struct ErrorCase {
  const wchar_t* exe;
  const wchar_t* arguments;
  const wchar_t* failure;    // the variable naming the event that fails
  const wchar_t* failIn;     // that event
  const wchar_t* firstLine;  // the error with its position prefix
  int outerLevels;           // at least this many "--  | " lines
  bool raised;               // by error(): its C level stands innermost
  const wchar_t* events;     // the process ended inside the failing event
};

TEST(ScriptError, ShowsTheReportAndEndsWith1603) {
  const wchar_t* silent = L"/InstallSlience true";
  const wchar_t* throughOnInstall = L"BeforeInit\r\nBeforeInstall C:\\KWTest\\App true\r\nOnInstall\r\n";
  const ErrorCase cases[] = {
      // Text chunk: positions under the resource's name.
      {L"kwtest_events_text.exe", silent, L"KW_TEST_FAIL_IN", L"OnInstall",
       L"[string \"INSTSCRIPT.LUAC\"]:10: failed in OnInstall", 4, true, throughOnInstall},
      // Compiled chunk, as shipped: the script's file name and line.
      {L"kwtest_events.exe", silent, L"KW_TEST_FAIL_IN", L"OnInstall", L"test_install.lua:10: failed in OnInstall", 4,
       true, throughOnInstall},
      {L"kwtest_events.exe", silent, L"KW_TEST_MISSPELT_IN", L"OnInstall",
       L"test_install.lua:18: attempt to call global 'Lua_CreateShortcutt' (a nil value)", 1, false, throughOnInstall},
      // A window run: the first event runs before the window.
      {L"kwtest_events.exe", L"", L"KW_TEST_FAIL_IN", L"BeforeInit", L"test_install.lua:10: failed in BeforeInit", 4,
       true, L"BeforeInit\r\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.exe) + L" " + c.arguments + L" " +
                                                              c.failure + L"=" + c.failIn));
    const TempFolder temp(L"error");
    const std::wstring& folder = temp.Get();
    const std::wstring events = folder + L"\\events.txt";
    SeenBox seen;
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\" + c.exe) + L" " + c.arguments;
    options.environment = {
        {L"KW_TEST_EVENTS", events}, {c.failure, c.failIn}, {L"TEMP", folder}, {L"TMP", folder}};
    options.whileRunning = [&](DWORD pid) { AnswerMessageBox(pid, seen); };
    const ChildRun run = RunChild(options);

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_EQ(LoggedOutcome(folder), L"outcome: failed, exit code 1603");
    std::wstring text = seen.text;
    if (c.arguments == silent) {
      EXPECT_EQ(seen.boxes, 0) << "a silent run shows no box";
      // The report in the log, after the box's caption.
      const std::wstring log = ReadTextFile(DailyLog(folder));
      const std::wstring logged = std::wstring(L"box not shown (silent run), answered 1: ") + kCaption + L": ";
      const std::size_t at = log.find(logged);
      ASSERT_NE(at, std::wstring::npos) << testing::PrintToString(log);
      const std::size_t end = log.find(kRequest, at);
      ASSERT_NE(end, std::wstring::npos);
      text = log.substr(at + logged.size(), end + wcslen(kRequest) - at - logged.size());
    } else {
      EXPECT_EQ(seen.boxes, 1);
      EXPECT_EQ(seen.caption, kCaption);
      EXPECT_EQ(seen.style & WS_CAPTION, WS_CAPTION);
    }
    EXPECT_EQ(text.substr(0, text.find(L'\n')), c.firstLine) << testing::PrintToString(text);
    EXPECT_EQ(CountLinesStartingWith(text, L"      <call stack>"), 1);
    EXPECT_EQ(CountLinesStartingWith(text, L"-> | "), 1);
    // error(), explode, check and the event itself stand below the handler;
    // a call of nothing fails in check, below the event.
    EXPECT_GE(CountLinesStartingWith(text, L"--  | "), c.outerLevels);
    EXPECT_EQ(text.find(L"--  | error() : line -1 [=[C] : line -1]") != std::wstring::npos, c.raised);
    EXPECT_EQ(text.size() >= wcslen(kRequest) ? text.substr(text.size() - wcslen(kRequest)) : L"", kRequest);
    // The process ended inside the event: nothing after it ran.
    EXPECT_EQ(ReadTextFile(events), c.events);
  }
}

// An error before the window exists (the skin is not built yet) already
// speaks the skin's language: the string table is read at start-up.
TEST(ScriptError, BeforeTheWindowTheBoxIsTheSkins) {
  const TempFolder temp(L"error-vendor");
  const std::wstring& folder = temp.Get();
  SeenBox seen;
  ChildOptions options;
  options.commandLine = Quote(ExeFolder() + L"\\kwtest_events_vendor.exe");
  options.environment = {{L"KW_TEST_EVENTS", folder + L"\\events.txt"},
                         {L"KW_TEST_FAIL_IN", L"BeforeInit"},
                         {L"TEMP", folder},
                         {L"TMP", folder}};
  options.whileRunning = [&](DWORD pid) { AnswerMessageBox(pid, seen); };
  const ChildRun run = RunChild(options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1603u);
  EXPECT_EQ(seen.boxes, 1);
  EXPECT_EQ(seen.caption, L"NoteBox Setup: script error");
  const std::wstring& text = seen.text;
  EXPECT_EQ(text.substr(0, text.find(L'\n')), L"test_install.lua:10: failed in BeforeInit");
  const std::wstring request = L"Please send this report to Acme Tools.";
  EXPECT_EQ(text.size() >= request.size() ? text.substr(text.size() - request.size()) : L"", request);
}

}  // namespace
