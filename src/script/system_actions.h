// The two things the library does that must never happen for real in a test
// run: a message box that waits for a person, and ending the session. Tests
// put recorders in their place with ScopedSystemActions; a silent run puts
// answers without a person in place of the boxes.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace kw {

struct SystemActions {
  std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)> messageBox;
  std::function<BOOL(UINT flags, DWORD reason)> exitWindows;
  // A box owned by one of our windows (the install dialog's prompts).
  std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)> ownedMessageBox;
};

// MessageBoxW (without and with owner) and ExitWindowsEx unless replaced.
const SystemActions& CurrentSystemActions();

// The window that owns the boxes script code shows on that window's own
// thread (the install dialog): while such a box waits, the window takes no
// input. Null: every box is shown without owner.
void SetScriptBoxOwner(HWND window);
// The owner for a box shown now: the window above when this thread is its
// own, else null (the install worker's boxes stay without owner).
HWND ScriptBoxOwner();
// A box of script code, owned as ScriptBoxOwner says; in a silent run it is
// answered unshown (AnswerBoxesUnshown).
int ShowScriptBox(const std::wstring& text, const std::wstring& caption, UINT flags);
// For the rest of a silent run no box is shown, neither ours nor the UI
// framework's (DuiLib::UiActions): each is logged and answered with its
// default button (AnswerUnshown).
void AnswerBoxesUnshown();

class ScopedSystemActions {
 public:
  // Empty members keep the current action.
  explicit ScopedSystemActions(SystemActions replacement);
  ~ScopedSystemActions();
  ScopedSystemActions(const ScopedSystemActions&) = delete;
  ScopedSystemActions& operator=(const ScopedSystemActions&) = delete;

 private:
  SystemActions saved_;
};

}  // namespace kw
