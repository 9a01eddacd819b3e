/*
 * Keeps the replaceable message-box and session-end actions in one process-wide, mutable instance
 * and chooses the owner window for script boxes. AnswerBoxesUnshown overwrites the box members for
 * the rest of the run. ScopedSystemActions swaps members in and later puts back the whole saved
 * set.
 */
#include "script/system_actions.h"

#include <atomic>
#include <utility>

#include "core/silent_box.h"
#include "ui/ui_actions.h"

namespace kw {

namespace {

SystemActions& Actions() {
  static SystemActions actions{
      [](const std::wstring& text, const std::wstring& caption, UINT flags) {
        return MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
      },
      [](UINT flags, DWORD reason) { return ExitWindowsEx(flags, reason); },
      [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
      },
  };
  return actions;
}

// Atomic because the install worker's thread reads it while the dialog's thread may set it.
std::atomic<HWND> g_scriptBoxOwner{nullptr};

}  // namespace

const SystemActions& CurrentSystemActions() { return Actions(); }

void SetScriptBoxOwner(HWND window) { g_scriptBoxOwner = window; }

HWND ScriptBoxOwner() {
  const HWND window = g_scriptBoxOwner;
  // A box gets an owner only on the owner window's own thread; on any other thread the box is
  // shown without owner.
  return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() ? window : nullptr;
}

int ShowScriptBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (const HWND owner = ScriptBoxOwner()) return Actions().ownedMessageBox(owner, text, caption, flags);
  return Actions().messageBox(text, caption, flags);
}

void AnswerBoxesUnshown() {
  Actions().messageBox = &AnswerUnshown;
  Actions().ownedMessageBox = [](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return AnswerUnshown(text, caption, flags);
  };
  DuiLib::AnswerBoxesUnshown();
}

ScopedSystemActions::ScopedSystemActions(SystemActions replacement) : saved_(Actions()) {
  if (replacement.messageBox) Actions().messageBox = std::move(replacement.messageBox);
  if (replacement.exitWindows) Actions().exitWindows = std::move(replacement.exitWindows);
  if (replacement.ownedMessageBox) Actions().ownedMessageBox = std::move(replacement.ownedMessageBox);
}

// Restores the entire saved set, so changes made inside the scope, such as AnswerBoxesUnshown, are
// undone too; nested scopes must end in reverse order.
ScopedSystemActions::~ScopedSystemActions() { Actions() = std::move(saved_); }

}  // namespace kw
