// Input routing of the paint manager: window messages turned into control
// events (mouse, keys, timers, focus), keyboard pre-processing (Tab, system
// keys) and the messages the window hands on.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/control.h"
#include "ui/paint_manager_rooms.h"
#include "ui/shadow.h"
#include "ui/render/image_prefetch.h"
#include "ui/render/system_libraries.h"

namespace DuiLib {

using rooms::PointFromLParam;

namespace {

// Distance in pixels the pointer may move from the press point on either axis before a move counts
// as a drag. For example, a press at (10,10) moved to (14,10) is not a drag, but (15,10) is.
constexpr int kDragThreshold = 4;

// GetKeyState returns a negative value while a key is down. It gives the state as of the message
// being handled, not the live keyboard.
WORD CurrentKeyState() {
  WORD state = 0;
  if (GetKeyState(VK_LBUTTON) < 0) state |= kKeyStateLeftButton;
  if (GetKeyState(VK_RBUTTON) < 0) state |= kKeyStateRightButton;
  if (GetKeyState(VK_SHIFT) < 0) state |= kKeyStateShift;
  if (GetKeyState(VK_CONTROL) < 0) state |= kKeyStateControl;
  if (GetKeyState(VK_MENU) < 0) state |= kKeyStateAlt;
  return state;
}

// WM_MOUSELEAVE is not in this set; MessageHandler adds it when routing mouse messages.
bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_CONTEXTMENU ||
         message == WM_MOUSEHOVER;
}

// Messages the window hands on to the native child window they name.
bool IsReflected(UINT message) {
  // For the control-color messages, lParam is the child window; for WM_NOTIFY, the child is in the
  // NMHDR that lParam points to. ReflectToChild relies on this.
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The mouse point is the last one stored, not taken from lParam. Callers that know a better point
// overwrite it.
TEventUI CPaintManagerUI::MakeEvent(int type, CControlUI* sender, WPARAM wParam, LPARAM lParam) const {
  TEventUI event;
  event.type = type;
  event.sender = sender;
  event.timestamp = GetTickCount();
  event.mousePoint = lastMousePoint_;
  event.keyState = CurrentKeyState();
  event.wParam = wParam;
  event.lParam = lParam;
  return event;
}

// control must not be null; the event is delivered directly, with no filtering.
void CPaintManagerUI::SendEvent(CControlUI* control, int type, WPARAM wParam, LPARAM lParam, wchar_t key) {
  TEventUI event = MakeEvent(type, control, wParam, lParam);
  event.key = key;
  control->Event(event);
}

// The point is stored before the lookup, so events made next carry it. A control owned by another
// manager counts as no target.
CControlUI* CPaintManagerUI::MouseTarget(POINT point) {
  lastMousePoint_ = point;
  CControlUI* control = FindControl(point);
  return control && control->GetManager() == this ? control : nullptr;
}

// ---------------- Before translation ----------------

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Pre-message filters run first, and a filter that handles the message stops all further
  // handling.
  if (RunFilters(preMessageFilters_, message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_KEYDOWN:
      // Only Tab is consumed. When Shift is held, GetKeyState is negative and focus moves
      // backward.
      if (wParam != VK_TAB) return false;
      MoveFocusByTab(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case WM_SYSKEYDOWN:
      // The focused control sees system keys, but the message still goes on to the window.
      if (focus_) SendEvent(focus_, UIEVENT_SYSKEY, wParam, lParam, static_cast<wchar_t>(wParam));
      return false;
    case WM_SYSCHAR:
      // WM_SYSCHAR is consumed only when a control took the shortcut.
      return ActivateShortcut(wParam);
    default:
      return false;
  }
}

bool CPaintManagerUI::RunFilters(const std::vector<IMessageFilterUI*>& filters, UINT message, WPARAM wParam,
                                 LPARAM lParam, LRESULT& result) {
  // Iterating over a copy lets a filter add or remove filters while the loop runs. The first
  // filter that sets handled wins.
  for (IMessageFilterUI* filter : std::vector<IMessageFilterUI*>(filters)) {
    bool handled = false;
    const LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
    if (handled) {
      result = answer;
      return true;
    }
  }
  return false;
}

// With no explicit tab order, the control tree decides the next control.
void CPaintManagerUI::MoveFocusByTab(bool forward) {
  if (tabOrder_.empty()) {
    SetNextTabControl(forward);
    return;
  }
  // Entries that left the tree go; then one round at most.
  for (std::size_t i = 0; i < tabOrder_.size();) {
    if (IsInRoot(tabOrder_[i])) {
      ++i;
      continue;
    }
    tabOrder_.erase(tabOrder_.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps lastTabIndex_ on the same entry after an erase. For example, with lastTabIndex_ 3,
    // erasing index 1 makes it 2. Erasing index 3 itself also gives 2, so the next step lands on
    // the entry that followed it.
    if (lastTabIndex_ >= static_cast<int>(i)) --lastTabIndex_;
  }
  const int count = static_cast<int>(tabOrder_.size());
  if (count == 0) return;
  auto current = std::find(tabOrder_.begin(), tabOrder_.end(), focus_);
  // Without a focused entry in the list, the search starts from the last index reached. The double
  // modulo keeps the index valid even when that start is -1: with 3 entries, step 1 gives 0.
  const int start = current != tabOrder_.end() ? static_cast<int>(current - tabOrder_.begin()) : lastTabIndex_;
  // At most one full round is made. If no entry is visible, focus stays where it was.
  for (int step = 1; step <= count; ++step) {
    const int index = ((start + step) % count + count) % count;
    CControlUI* entry = tabOrder_[static_cast<std::size_t>(index)];
    if (!entry->IsVisible()) continue;
    lastTabIndex_ = index;
    SetFocus(entry);
    break;
  }
}

// CharUpperW treats a pointer with a zero high word as a single character and returns it
// upper-cased. Visible controls are visited parent first. A matching label hands the shortcut to
// the next non-label control visited after it. The callback returns null so the walk does not stop
// early; s->found ends the search instead.
bool CPaintManagerUI::ActivateShortcut(WPARAM character) {
  if (!root_) return false;
  struct Search {
    wchar_t shortcut;
    bool pickNext;
    CControlUI* found;
  } search{static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(character)))), false,
           nullptr};
  root_->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        auto* s = static_cast<Search*>(data);
        if (s->found) return nullptr;
        // Any class whose name contains "LabelUI" counts as a label.
        const bool isLabel = c->GetClassName().find(L"LabelUI") != std::wstring_view::npos;
        if (s->pickNext) {
          if (!isLabel) s->found = c;
          return nullptr;
        }
        if (c->GetShortcut() != 0 && c->GetShortcut() == s->shortcut) {
          if (isLabel) {
            s->pickNext = true;
          } else {
            s->found = c;
          }
        }
        return nullptr;
      },
      &search, UIFIND_VISIBLE | UIFIND_ME_FIRST);
  if (!search.found) return false;
  search.found->SetFocus();
  search.found->Activate();
  return true;
}

// ---------------- Window messages ----------------

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // With no window, nothing is handled, not even by filters.
  if (!window_) return false;
  if (RunFilters(messageFilters_, message, wParam, lParam, result)) {
    // A filtered mouse message still updates the last point. Wheel and context-menu messages are
    // left out because their lParam is in screen coordinates.
    if (IsMouseMessage(message) && message != WM_MOUSEWHEEL && message != WM_CONTEXTMENU) {
      lastMousePoint_ = PointFromLParam(lParam);
    }
    return true;
  }
  // A layered window handles its frame messages before anything else, including reflection.
  if (layered_ && HandleLayeredFrame(message, wParam, result)) return true;
  if (IsReflected(message)) return ReflectToChild(message, wParam, lParam, result);
  if (IsMouseMessage(message) || message == WM_MOUSELEAVE || message == WM_SETCURSOR) {
    return RouteMouse(message, wParam, lParam, result);
  }
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) return RouteKey(message, wParam, lParam);
  return HandleWindowMessage(message, wParam, lParam, result);
}

// For a layered window, the nonclient messages are answered here and nothing is done for the
// frame. A minimized window gets default WM_NCACTIVATE handling.
bool CPaintManagerUI::HandleLayeredFrame(UINT message, WPARAM wParam, LRESULT& result) {
  switch (message) {
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      result = 0;
      return true;
    case WM_NCACTIVATE:
      if (IsIconic(window_)) return false;
      result = wParam == 0 ? TRUE : FALSE;
      return true;
    default:
      return false;
  }
}

// Sends the message to the child, offset by kReflectOffset. A zero answer counts as unhandled, so
// the window's own handling goes on. A message naming the window itself is not sent back to it.
bool CPaintManagerUI::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (lParam == 0) return false;
  HWND child = message == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : reinterpret_cast<HWND>(lParam);
  if (!child || child == window_) return false;
  const LRESULT answer = ::SendMessageW(child, message + kReflectOffset, wParam, lParam);
  if (answer == 0) return false;
  result = answer;
  return true;
}

bool CPaintManagerUI::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_TIMER:
      // Timers reach controls, but the message is left unhandled for the window.
      FireTimer(wParam, lParam);
      return false;
    case WM_SIZE:
      if (focus_) SendEvent(focus_, UIEVENT_WINDOWSIZE, wParam, lParam);
      // WM_SIZE marks the root and the manager for layout, which HandlePaint runs on the next
      // paint.
      if (root_) root_->NeedUpdate();
      needUpdate_ = true;
      if (layered_) Invalidate();
      return false;
    case WM_SETFOCUS:
      if (focus_) SendEvent(focus_, UIEVENT_SETFOCUS, wParam, lParam);
      return false;
    case WM_KILLFOCUS:
      // Losing focus during a press sends the pressed control a button-up, so it does not stay
      // pressed, and releases the capture.
      if (killFocusSendsButtonUp_ && pressed_) {
        SendEvent(std::exchange(pressed_, nullptr), UIEVENT_BUTTONUP, 0, 0);
        if (mouseCapture_) ReleaseCapture();
      }
      SetFocus(nullptr);
      return false;
    case WM_CLOSE:
      LetGoOnClose(wParam, lParam);
      return false;
    case WM_ERASEBKGND:
      // The background is not erased; the painted area is copied from the offscreen surface.
      result = 1;
      return true;
    case kMsgAsyncNotify:
      DeliverAsyncQueue();
      result = 0;
      return true;
    case WM_PAINT:
      result = 0;
      return HandlePaint();
    case rooms::kMsgAfterFirstFrame:
      // Here, on the window thread, not on a warm-up thread: see CWarmUp.
      InitCommonControlsOnce();
      shadow_->Create(this);
      prefetch_.reset();  // what the first frame did not take is not needed soon
      result = 0;
      return true;
    case rooms::kMsgLayeredPaint:
      // Clearing the flag allows another layered paint to be posted.
      layeredPaintPosted_ = false;
      if (layered_) HandlePaint();
      result = 0;
      return true;
    default:
      return false;
  }
}

// Only the first live timer matching this window and the window timer id fires. The control
// receives its own timer id in wParam.
void CPaintManagerUI::FireTimer(WPARAM windowTimerId, LPARAM lParam) {
  for (const TimerEntry& timer : timers_) {
    if (timer.window == window_ && timer.windowTimerId == windowTimerId && !timer.killed) {
      SendEvent(timer.sender, UIEVENT_TIMER, timer.id, lParam);
      return;
    }
  }
}

// Closing ends hover and press with the events a control would get anyway, and clears focus. If
// this window is active, focus moves to its owner.
void CPaintManagerUI::LetGoOnClose(WPARAM wParam, LPARAM lParam) {
  if (hover_) SendEvent(std::exchange(hover_, nullptr), UIEVENT_MOUSELEAVE, wParam, lParam);
  if (pressed_) SendEvent(std::exchange(pressed_, nullptr), UIEVENT_BUTTONUP, wParam, lParam);
  SetFocus(nullptr);
  if (GetActiveWindow() == window_) {
    if (HWND owner = GetWindow(window_, GW_OWNER)) ::SetFocus(owner);
  }
  DestroyTooltip();
}

// ---------------- Keys ----------------

bool CPaintManagerUI::RouteKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto key = static_cast<wchar_t>(wParam);
  switch (message) {
    case WM_KEYDOWN:
      if (!focus_) return false;
      // keyPressed_ remembers who got the key-down, so the key-up reaches the same control even if
      // focus moved in between.
      keyPressed_ = focus_;
      SendEvent(focus_, UIEVENT_KEYDOWN, wParam, lParam, key);
      return false;
    case WM_KEYUP:
      if (!keyPressed_) return false;
      SendEvent(std::exchange(keyPressed_, nullptr), UIEVENT_KEYUP, wParam, lParam, key);
      return false;
    case WM_CHAR:
      if (focus_) SendEvent(focus_, UIEVENT_CHAR, wParam, lParam, key);
      return false;
    default:
      return false;
  }
}

// ---------------- Mouse ----------------

bool CPaintManagerUI::RouteMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_MOUSEMOVE:
      return HandleMouseMove(wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      return HandleButtonDown(message, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      return HandleButtonUp(message, wParam, lParam);
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      // The middle button changes no press, capture or focus state.
      if (CControlUI* control = MouseTarget(PointFromLParam(lParam))) {
        SendEvent(control, message == WM_MBUTTONDOWN ? UIEVENT_MBUTTONDOWN : UIEVENT_MBUTTONUP, wParam, lParam);
      }
      return false;
    case WM_MOUSEWHEEL:
      return HandleWheel(wParam, lParam);
    case WM_CONTEXTMENU:
      ReleaseCapture();
      // Only the pressed control receives the context menu. HandleButtonUp keeps pressed_ for
      // controls that use one.
      if (pressed_) SendEvent(pressed_, UIEVENT_CONTEXTMENU, wParam, lParam);
      return false;
    case WM_MOUSEHOVER:
      return HandleHover(lParam);
    case WM_MOUSELEAVE:
      HideTooltip();
      // The move uses the point made from -1,-1 so the hover control gets its leave event.
      // HandleMouseMove re-arms tracking and sets the flag, which is why the flag is cleared again
      // after the call.
      if (mouseTracking_) {
        mouseTracking_ = false;
        // The hover control leaves as if the mouse moved off every control.
        HandleMouseMove(0, MAKELPARAM(-1, -1));
      }
      mouseTracking_ = false;
      return false;
    case WM_SETCURSOR:
      return HandleSetCursor(wParam, lParam, result);
    default:
      return false;
  }
}

bool CPaintManagerUI::HandleButtonDown(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unless noActivate_ is set, any button-down gives the window keyboard focus.
  if (!noActivate_) ::SetFocus(window_);
  const POINT point = PointFromLParam(lParam);
  CControlUI* control = MouseTarget(point);
  if (!control) return false;
  switch (message) {
    case WM_LBUTTONDOWN:
      // pressPoint_ is the origin for the drag threshold in HandleMouseMove.
      pressPoint_ = point;
      SetCapture();
      pressed_ = control;
      control->SetFocus();
      if (pressed_ != control) return false;  // the focus change removed it
      SendEvent(control, UIEVENT_BUTTONDOWN, wParam, lParam);
      return false;
    case WM_LBUTTONDBLCLK:
      // A double-click captures and presses, but leaves focus and the press point unchanged.
      SetCapture();
      pressed_ = control;
      SendEvent(control, UIEVENT_DBLCLICK, wParam, lParam);
      return false;
    default:  // WM_RBUTTONDOWN
      // Unlike the left button, this path does not recheck pressed_ after the focus change.
      control->SetFocus();
      pressed_ = control;
      SendEvent(control, UIEVENT_RBUTTONDOWN, wParam, lParam);
      return false;
  }
}

bool CPaintManagerUI::HandleButtonUp(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT point = PointFromLParam(lParam);
  lastMousePoint_ = point;
  if (message == WM_LBUTTONUP) {
    // The capture is released on every left button-up, even when no control is pressed.
    ReleaseCapture();
    CControlUI* control = std::exchange(pressed_, nullptr);
    if (!control) return false;
    // A drag-move ends with DRAGMOVEEND in place of BUTTONUP, and the flag is reset for the next
    // press.
    const bool endDragMove = std::exchange(dragMoving_, false);
    SendEvent(control, endDragMove ? UIEVENT_DRAGMOVEEND : UIEVENT_BUTTONUP, wParam, lParam);
    return false;
  }
  CControlUI* control = pressed_ ? pressed_ : FindControl(point);
  if (!control || control->GetManager() != this) return false;
  // A control that uses a context menu stays pressed, so the WM_CONTEXTMENU that follows can reach
  // it.
  if (!control->IsContextMenuUsed()) pressed_ = nullptr;
  SendEvent(control, UIEVENT_RBUTTONUP, wParam, lParam);
  return false;
}

bool CPaintManagerUI::HandleWheel(WPARAM wParam, LPARAM lParam) {
  POINT point = PointFromLParam(lParam);
  // The wheel message carries screen coordinates.
  ScreenToClient(window_, &point);
  CControlUI* control = MouseTarget(point);
  if (!control) return false;
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  // The low word gives the direction and the high word keeps the raw delta. For example, a delta
  // of -120 becomes SB_LINEDOWN with -120 in the high word.
  SendEvent(control, UIEVENT_SCROLLWHEEL, MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, delta), lParam);
  return false;
}

bool CPaintManagerUI::HandleSetCursor(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Cursors outside the client area are left to default handling.
  if (LOWORD(lParam) != HTCLIENT) return false;
  // While the mouse is captured, the message is consumed and the cursor is left as it is.
  if (mouseCapture_) {
    result = TRUE;
    return true;
  }
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(window_, &point);
  CControlUI* control = FindControl(point);
  // Only controls that set UIFLAG_SETCURSOR choose the cursor; otherwise default handling runs.
  if (!control || !(control->GetControlFlags() & UIFLAG_SETCURSOR)) return false;
  TEventUI event = MakeEvent(UIEVENT_SETCURSOR, control, wParam, lParam);
  // The event uses the live cursor position instead of the last stored point.
  event.mousePoint = point;
  control->Event(event);
  result = TRUE;
  return true;
}

bool CPaintManagerUI::HandleMouseMove(WPARAM wParam, LPARAM lParam) {
  if (!mouseTracking_) {
    // Tracking is armed once and re-armed after hover or leave ends it. When a tooltip window
    // exists, its initial delay is the hover time, so hover and tooltip stay in step.
    TRACKMOUSEEVENT track{sizeof(track), TME_HOVER | TME_LEAVE, window_, static_cast<DWORD>(tooltipHoverTime_)};
    if (tooltipWindow_) {
      track.dwHoverTime = static_cast<DWORD>(::SendMessageW(tooltipWindow_.Get(), TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    }
    TrackMouseEvent(&track);
    mouseTracking_ = true;
  }
  const POINT point = PointFromLParam(lParam);
  lastMousePoint_ = point;
  CControlUI* newHover = FindControl(point);
  // A point over another manager's control changes nothing, not even the hover state.
  if (newHover && newHover->GetManager() != this) return false;
  // The old hover control leaves before the new one enters, and its tooltip is hidden.
  if (newHover != hover_ && hover_) {
    CControlUI* old = std::exchange(hover_, nullptr);
    TEventUI event = MakeEvent(UIEVENT_MOUSELEAVE, old, wParam, lParam);
    old->Event(event);
    HideTooltip();
  }
  if (newHover != hover_ && newHover) {
    hover_ = newHover;
    TEventUI event = MakeEvent(UIEVENT_MOUSEENTER, newHover, wParam, lParam);
    newHover->Event(event);
  }
  // A pressed control gets every move, even off itself. BEGINDRAG goes out on each move past the
  // threshold with the left button down. Otherwise a drag-move control gets DRAGMOVEBEGIN first,
  // then DRAGMOVING.
  if (pressed_) {
    CControlUI* control = pressed_;
    const bool moved = std::abs(point.x - pressPoint_.x) > kDragThreshold ||
                       std::abs(point.y - pressPoint_.y) > kDragThreshold;
    int type = UIEVENT_MOUSEMOVE;
    if (control->IsDragEnabled() && (wParam & MK_LBUTTON) && moved) {
      type = UIEVENT_BEGINDRAG;
    } else if (control->IsDragMoveEnabled()) {
      type = dragMoving_ ? UIEVENT_DRAGMOVING : UIEVENT_DRAGMOVEBEGIN;
      dragMoving_ = true;
    }
    TEventUI event = MakeEvent(type, control, wParam, lParam);
    control->Event(event);
  } else if (hover_) {
    TEventUI event = MakeEvent(UIEVENT_MOUSEMOVE, hover_, wParam, lParam);
    hover_->Event(event);
  }
  return false;
}

bool CPaintManagerUI::HandleHover(LPARAM lParam) {
  // A hover ends mouse tracking, so the next move must arm it again.
  mouseTracking_ = false;
  const POINT point = PointFromLParam(lParam);
  CControlUI* control = FindControl(point);
  if (!control) return false;
  TEventUI event = MakeEvent(UIEVENT_MOUSEHOVER, control, 0, lParam);
  event.mousePoint = point;
  control->Event(event);
  // A tooltip is shown only when the hover target changed since the last hover and has tooltip
  // text.
  if (control != lastHoverTarget_ && !control->GetToolTip().empty()) ShowTooltip(control);
  lastHoverTarget_ = control;
  return true;
}

}  // namespace DuiLib
