#include "ui/window_access.h"

#include <windows.h>

#include <map>
#include <memory>

#include "ui/accessible_info.h"
#include "ui/accessible_object.h"
#include "ui/container.h"
#include "ui/focus_indicator.h"
#include "ui/keyboard_navigation.h"
#include "ui/paint_manager.h"

namespace DuiLib {

namespace {

class CWindowAccess : public IMessageFilterUI, public INotifyUI {
 public:
  explicit CWindowAccess(CPaintManagerUI& manager)
      : manager_(manager),
        navigator_(manager, [this] { indicator_.ShowCues(); }),
        indicator_(manager),
        client_(manager) {
    manager_.AddPreMessageFilter(&navigator_);
    manager_.AddMessageFilter(this);
    manager_.AddNotifier(this);
    manager_.AddPostPaint(&indicator_);
  }
  ~CWindowAccess() {
    manager_.RemovePostPaint(&indicator_);
    manager_.RemoveNotifier(this);
    manager_.RemoveMessageFilter(this);
    manager_.RemovePreMessageFilter(&navigator_);
  }
  CWindowAccess(const CWindowAccess&) = delete;
  CWindowAccess& operator=(const CWindowAccess&) = delete;

  // The control itself when a screen reader sees it, else the client area.
  void Raise(DWORD event, CControlUI* control) {
    client_.Raise(event, IsAccessibleControl(control) ? control : nullptr);
  }

  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (message == WM_GETOBJECT) {
      LRESULT result = 0;
      handled = client_.Answer(wParam, lParam, result);
      return result;
    }
    if (message == client_.ActionMessage()) {
      handled = true;
      if (lParam == kRestoreFocus) {
        RestoreFocus();
      } else {
        client_.PerformAction(lParam);
      }
      return 0;
    }
    switch (message) {
      case WM_KILLFOCUS:
        // A box or the folder dialog takes the focus; it comes back here.
        if (manager_.GetFocus()) lastFocus_ = manager_.GetFocus();
        return 0;
      case WM_SETFOCUS:
        // Once the activation has settled (a closing dialog may take the
        // focus and give it back more than once).
        PostMessageW(manager_.GetPaintWindow(), client_.ActionMessage(), 0, kRestoreFocus);
        return 0;
      default:
        return 0;
    }
  }

  void Notify(TNotifyUI& notification) override {
    CControlUI* sender = notification.sender;
    if (!sender) return;
    const std::wstring_view type = notification.type;
    if (type == L"setfocus") {
      indicator_.InvalidateRing(sender);
      Raise(EVENT_OBJECT_FOCUS, sender);
    } else if (type == L"killfocus") {
      indicator_.InvalidateRing(sender);
    } else if (type == L"selectchanged") {
      Raise(EVENT_OBJECT_STATECHANGE, sender);
    } else if (type == L"textchanged") {
      Raise(EVENT_OBJECT_VALUECHANGE, sender);
    } else if (type == L"return") {
      indicator_.ShowCues();
      navigator_.PressDefaultButton();
    } else if (type == L"tabselect") {
      auto* pages = static_cast<IContainerUI*>(sender->FindInterface(L"IContainer"));
      if (!pages) return;
      if (CControlUI* previous = pages->GetItemAt(static_cast<int>(notification.lParam))) {
        if (Role(previous)) client_.Raise(EVENT_OBJECT_HIDE, previous);
      }
      if (CControlUI* current = pages->GetItemAt(static_cast<int>(notification.wParam))) {
        if (IsAccessibleControl(current)) client_.Raise(EVENT_OBJECT_SHOW, current);
      }
      client_.Raise(EVENT_OBJECT_REORDER, nullptr);
    }
  }

  CAccessibleClient& Client() { return client_; }

 private:
  // Posted with the action message: no control has that id.
  static constexpr LPARAM kRestoreFocus = 0;

  // Back where it was, or on the default button when the window first gets
  // the focus (as a dialog's default button has it).
  void RestoreFocus() {
    if (::GetFocus() != manager_.GetPaintWindow()) return;
    // The system announced the window; the control that has the focus follows.
    if (CControlUI* focus = manager_.GetFocus()) return Raise(EVENT_OBJECT_FOCUS, focus);
    CControlUI* target = std::exchange(lastFocus_, nullptr);
    if (!target || !IsLiveControl(target)) target = navigator_.DefaultButton();
    if (target) manager_.SetFocus(target);
  }

  static long Role(CControlUI* control) { return DescribeControl(control, *control->GetManager()).role; }

  bool IsLiveControl(CControlUI* control) const {
    CControlUI* root = manager_.GetRoot();
    if (!root) return false;
    CControlUI* found = root->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* { return c == data ? c : nullptr; }, control,
        UIFIND_VISIBLE | UIFIND_ENABLED);
    return found != nullptr;
  }

  CPaintManagerUI& manager_;
  CKeyboardNavigator navigator_;
  CFocusIndicator indicator_;
  CAccessibleClient client_;
  CControlUI* lastFocus_ = nullptr;
};

// The window thread's windows (the framework is single-threaded).
std::map<const CPaintManagerUI*, std::unique_ptr<CWindowAccess>>& Windows() {
  static std::map<const CPaintManagerUI*, std::unique_ptr<CWindowAccess>> windows;
  return windows;
}

CWindowAccess* AccessOf(CControlUI* control) {
  if (!control || !control->GetManager()) return nullptr;
  auto found = Windows().find(control->GetManager());
  return found == Windows().end() ? nullptr : found->second.get();
}

}  // namespace

void AttachWindowAccess(CPaintManagerUI& manager) {
  auto& slot = Windows()[&manager];
  slot.reset();  // a second skin on the same window starts afresh
  slot = std::make_unique<CWindowAccess>(manager);
}

void DetachWindowAccess(CPaintManagerUI& manager) { Windows().erase(&manager); }

void AccessibleValueChanged(CControlUI* control) {
  if (CWindowAccess* access = AccessOf(control)) access->Raise(EVENT_OBJECT_VALUECHANGE, control);
}

void AccessibleStateChanged(CControlUI* control) {
  if (CWindowAccess* access = AccessOf(control)) access->Raise(EVENT_OBJECT_STATECHANGE, control);
}

}  // namespace DuiLib
