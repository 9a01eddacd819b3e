// The framework's only prompt and its only way to end the process, behind
// replaceable actions so that tests answer the box and see the exit code.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace DuiLib {

struct UiActions {
  std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)> messageBox;
  std::function<void(UINT exitCode)> exitProcess;
};

// MessageBoxW and ExitProcess unless replaced.
const UiActions& CurrentUiActions();

// For the rest of a silent run the framework's boxes are logged and answered
// with their default button instead of shown.
void AnswerBoxesUnshown();

class ScopedUiActions {
 public:
  // Empty members keep the current action.
  explicit ScopedUiActions(UiActions replacement);
  ~ScopedUiActions();
  ScopedUiActions(const ScopedUiActions&) = delete;
  ScopedUiActions& operator=(const ScopedUiActions&) = delete;

 private:
  UiActions saved_;
};

}  // namespace DuiLib
