/*
 * Keeps one process-wide pair of actions that default to MessageBoxW and ExitProcess.
 * AnswerBoxesUnshown replaces the box for good, and ScopedUiActions replaces either action only
 * while it lives.
 */
#include "ui/ui_actions.h"

#include "core/silent_box.h"

namespace DuiLib {

namespace {

UiActions& Actions() {
  static UiActions actions{
      [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
      },
      [](UINT exitCode) { ExitProcess(exitCode); }};
  return actions;
}

}  // namespace

const UiActions& CurrentUiActions() { return Actions(); }

void AnswerBoxesUnshown() {
  Actions().messageBox = [](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return kw::AnswerUnshown(text, caption, flags);
  };
}

// Copies both current actions before replacing them, so the destructor restores the pair even if
// only one changed.
ScopedUiActions::ScopedUiActions(UiActions replacement) : saved_(Actions()) {
  if (replacement.messageBox) Actions().messageBox = std::move(replacement.messageBox);
  if (replacement.exitProcess) Actions().exitProcess = std::move(replacement.exitProcess);
}

ScopedUiActions::~ScopedUiActions() { Actions() = std::move(saved_); }

}  // namespace DuiLib
