/*
 * Ties the dialog's lifetime to this call: the dialog lives on this stack frame, so its outcome is
 * read after the loop ends and before the object goes away.
 */
#include "dialog/dialog_run.h"

#include "dialog/dlg_install.h"
#include "ui/paint_manager.h"

namespace kw {

ExitCode RunInstallDialog(HWND listenWindow, PayloadCheck& payloadCheck) {
  constexpr DWORD kStyle = 0x96C80000;   // popup, visible, caption, border, system menu, clip siblings/children
  constexpr DWORD kExStyle = 0x100;      // window edge
  constexpr int kDefault = static_cast<int>(0x80000000);  // CW_USEDEFAULT
  CDlgInstall dialog(listenWindow, &payloadCheck);
  const bool created =
      dialog.Create(nullptr, L"", kStyle, kExStyle, kDefault, kDefault, kDefault, kDefault, nullptr) != nullptr;
  if (created) DuiLib::CPaintManagerUI::MessageLoop();
  DuiLib::CPaintManagerUI::Shutdown();
  // A window that never opened ran no install.
  return created ? dialog.Outcome() : ExitCode::kFailed;
}

}  // namespace kw
