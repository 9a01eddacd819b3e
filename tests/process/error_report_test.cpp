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
  const wchar_t* failIn;
  const wchar_t* firstLine;  // the error with its position prefix
  const wchar_t* events;     // the process ended inside the failing event
};

TEST(ScriptError, ShowsTheReportAndEndsWith1603) {
  const wchar_t* silent = L"/InstallSlience true";
  const wchar_t* throughOnInstall = L"BeforeInit\r\nBeforeInstall C:\\KWTest\\App true\r\nOnInstall\r\n";
  const ErrorCase cases[] = {
      // Text chunk: positions from debug information.
      {L"kwtest_events_text.exe", silent, L"OnInstall", L"[string \"INSTSCRIPT.LUAC\"]:10: failed in OnInstall",
       throughOnInstall},
      // Stripped chunk, as shipped: no line information, no position prefix.
      {L"kwtest_events.exe", silent, L"OnInstall", L"failed in OnInstall", throughOnInstall},
      // A window run: the first event runs before the window.
      {L"kwtest_events.exe", L"", L"BeforeInit", L"failed in BeforeInit", L"BeforeInit\r\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.exe)));
    const TempFolder temp(L"error");
    const std::wstring& folder = temp.Get();
    const std::wstring events = folder + L"\\events.txt";
    SeenBox seen;
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\" + c.exe) + L" " + c.arguments;
    options.environment = {
        {L"KW_TEST_EVENTS", events}, {L"KW_TEST_FAIL_IN", c.failIn}, {L"TEMP", folder}, {L"TMP", folder}};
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
    // error(), explode, check and the event itself stand below the handler.
    EXPECT_GE(CountLinesStartingWith(text, L"--  | "), 4);
    EXPECT_NE(text.find(L"--  | error() : line -1 [=[C] : line -1]"), std::wstring::npos);
    EXPECT_EQ(text.size() >= wcslen(kRequest) ? text.substr(text.size() - wcslen(kRequest)) : L"", kRequest);
    // The process ended inside the event: nothing after it ran.
    EXPECT_EQ(ReadTextFile(events), c.events);
  }
}

}  // namespace
