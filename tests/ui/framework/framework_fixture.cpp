/*
 * Helpers for tests that drive real framework windows under Wine. TestWindow opens a window and
 * pumps messages until the root has had its first layout and has a non-empty position. It also
 * records every notification in `seen` before passing it to the base class, and Count then filters
 * that record. Pump and PumpUntil run the message loop, giving the paint manager's
 * TranslateMessage each message first. RunUnix runs a shell command beside the test and waits for
 * it through a marker file while still pumping, so the window can answer input the command sends;
 * Screenshot uses it to capture a screen area, ColourWindow paints a solid backdrop, and
 * CTestButtonUI is a control that reports clicks.
 */
#include "framework_fixture.h"

#include <cstdio>

#include "core/handles.h"
#include "temp_folder.h"
#include "ui/control_factory.h"
#include "ui/skin/ui_process.h"

namespace kwui {

TestWindow::~TestWindow() { Destroy(); }

// The layered flag is ignored here. Success means the window was created and, within PumpUntil's
// wait, its root was laid out with a non-empty position; on a false return the window is still
// torn down by the destructor.
bool TestWindow::Open(int x, int y, bool layered) {
  (void)layered;
  if (!Create(nullptr, L"KW Framework Test", 0x96C80000, WS_EX_WINDOWEDGE)) return false;
  SetWindowPos(GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(true, true);
  UpdateWindow(GetHWND());
  return PumpUntil([this] {
    DuiLib::CControlUI* root = paintManager_.GetRoot();
    return root && !paintManager_.IsFirstLayout() && !IsRectEmpty(&root->GetPos());
  });
}

void TestWindow::Destroy() {
  // Under Wine without a window manager this takes about 2 s: Wine waits for
  // the withdrawal of a window created with a caption.
  if (IsWindow(GetHWND())) DestroyWindow(GetHWND());
  // After the window is destroyed, a short pump lets its remaining messages be handled before the
  // next test starts.
  Pump(20);
}

RECT TestWindow::WindowRect() const {
  RECT rect{};
  GetWindowRect(GetHWND(), &rect);
  return rect;
}

RECT TestWindow::Pos(const wchar_t* name) {
  DuiLib::CControlUI* control = Find(name);
  // A name that finds no control gives (-1,-1,-1,-1), which no real layout produces, so a
  // comparison against it fails visibly.
  return control ? control->GetPos() : RECT{-1, -1, -1, -1};
}

int TestWindow::Count(const std::wstring& type, const std::wstring& sender) const {
  int count = 0;
  for (const Seen& s : seen) {
    // A sender of "*" counts every sender; an empty sender matches notifications whose sender was
    // null or had no name.
    if (s.type == type && (sender == L"*" || s.sender == sender)) ++count;
  }
  return count;
}

void TestWindow::Notify(DuiLib::TNotifyUI& notification) {
  // The name is read now, while the sender still exists; the pointer is kept as well, so tests can
  // compare it with a control they hold.
  seen.push_back(Seen{notification.type, notification.sender ? notification.sender->GetName() : std::wstring(),
                      notification.sender, notification.wParam, notification.lParam});
  WindowImplBase::Notify(notification);
}

void Pump(DWORD ms) {
  // The condition is never met, so this pumps for the whole `ms`.
  PumpUntil([] { return false; }, ms);
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  while (true) {
    MSG message{};
    // All waiting messages are drained before the condition is checked; a message the paint
    // manager translates is not translated or dispatched a second time.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap; at the deadline
    // the condition is asked once more, so a condition met on the last pass still returns true.
    if (GetTickCount() - start >= ms) return done();
    // Waits up to 10 ms, or until input arrives, instead of spinning on an empty queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

namespace {

// The Unix path of a Windows path (Wine's own conversion).
std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  // Looked up once per process; outside Wine kernel32 has no such export, and every call then
  // returns an empty string.
  static ToUnix toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* converted = toUnix(path.c_str());
  if (!converted) return {};
  std::string result(converted);
  // The converted name is allocated on the process heap and is released here once copied.
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

// Each byte becomes one wide character, so only ASCII text comes through unchanged.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

int RunUnix(const std::wstring& commandLine, DWORD timeoutMs) {
  // Wine hands out no waitable handle for a Unix child: the shell leaves
  // the exit code in a file when the command is done.
  const kwtest::TempFolder scratch(L"unix");
  const std::wstring marker = scratch.Path(L"done.txt");
  // The command sits inside double quotes, so it must not contain an unescaped double quote of its
  // own; $? is the command's exit status, and the shell writes it to the marker only after the
  // command ends.
  std::wstring line = L"/bin/sh -c \"" + commandLine + L"; echo $? > '" + Widen(UnixPath(marker)) + L"'\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  // The wrappers close both handles on every return below.
  kw::UniqueHandle thread(process.hThread);
  kw::UniqueHandle child(process.hProcess);
  // Messages keep flowing meanwhile: the window under the tool's input answers.
  const bool done = PumpUntil([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
  // −1 means no result: a failed start, a timeout, or a marker that cannot be opened or read.
  if (!done) return -1;
  Pump(30);  // the file may still be being written
  FILE* in = _wfopen(marker.c_str(), L"rb");
  if (!in) return -1;
  int code = -1;
  if (fscanf(in, "%d", &code) != 1) code = -1;
  fclose(in);
  return code;
}

std::vector<unsigned> Screenshot(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const kwtest::TempFolder scratch(L"shot");
  const std::wstring file = scratch.Path(L"shot.rgb");
  const std::string unixPath = UnixPath(file);
  if (unixPath.empty()) return {};
  wchar_t command[1024];
  swprintf(command, 1024, L"/usr/bin/import -window root -crop %dx%d+%d+%d +repage -depth 8 rgb:%hs", width,
           height, static_cast<int>(area.left), static_cast<int>(area.top), unixPath.c_str());
  if (RunUnix(command) != 0) return {};
  std::vector<unsigned> pixels;
  FILE* in = _wfopen(file.c_str(), L"rb");
  if (!in) return {};
  // The capture is raw RGB, 3 bytes per pixel with no header, row by row from the area's top-left;
  // a short file means the capture failed.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
  const std::size_t read = fread(bytes.data(), 1, bytes.size(), in);
  fclose(in);
  if (read != bytes.size()) return {};
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes 0x33, 0x66, 0xCC become 0x3366CC; the top byte is always 0.
    pixels.push_back((unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2]);
  }
  return pixels;
}

namespace {

LRESULT CALLBACK ColourProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The colour comes from the window's user data, set right after creation; a brush is made for
    // each paint and freed by its wrapper.
    kw::UniqueBrush brush(CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA))));
    FillRect(dc, &paint.rcPaint, brush.Get());
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ColourWindow::ColourWindow(const RECT& rect, COLORREF colour) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ColourProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KwColourWindow";
  // From the second ColourWindow on, the class already exists and registration fails; the window
  // creation below uses the registered class either way.
  RegisterClassW(&wc);
  window_.Reset(CreateWindowExW(0, L"KwColourWindow", L"KW Colour", WS_POPUP, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr));
  SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  ::ShowWindow(window_.Get(), SW_SHOWNOACTIVATE);
  UpdateWindow(window_.Get());
  Pump(50);
}

void CTestButtonUI::HandleEvent(DuiLib::TEventUI& event) {
  if (event.type == DuiLib::UIEVENT_BUTTONDOWN) {
    captured_ = true;
    return;
  }
  if (event.type == DuiLib::UIEVENT_BUTTONUP) {
    // A click needs a press on this control followed by a release inside its rect; a release
    // outside only drops the capture.
    const bool inside = captured_ && PtInRect(&itemRect_, event.mousePoint);
    captured_ = false;
    if (inside && manager_) manager_->SendNotify(this, L"click");
    return;
  }
  // Every other event goes to the base class.
  CControlUI::HandleEvent(event);
}

void RegisterTestControls() {
  // Registers the test button under its class name, with a new instance built on each request.
  DuiLib::UiProcess().Controls().RegisterControl(L"CTestButtonUI",
                                                       []() -> DuiLib::CControlUI* { return new CTestButtonUI; });
}

}  // namespace kwui
