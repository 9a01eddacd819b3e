/*
 * Implements the framework's window base in three layers. CWindowWnd registers its own class or a
 * superclass of an existing one, or takes over a live window. It routes each message through a
 * static procedure to the object's HandleMessage and clears that link on WM_NCDESTROY before
 * OnFinalMessage. CNotifyPump dispatches control notifications through a chain of static maps,
 * optionally to named virtual windows. WindowImplBase ties these to a paint manager: WM_CREATE
 * builds the skin, attaches window access and registers the object as filter and notifier, and
 * HandleMessage tries the fixed routes, then custom handling, then the paint manager, then the
 * previous procedure.
 */
#include "ui/window_base.h"

#include <windowsx.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "ui/control.h"
#include "ui/base/skin_texts.h"
#include "ui/ui_actions.h"
#include "ui/window_access.h"

namespace DuiLib {

namespace {

// Window property that holds the object pointer for superclassed and subclassed windows, read by
// ControlProc in place of GWLP_USERDATA.
constexpr wchar_t kSuperclassProperty[] = L"WndX";

// The paint manager's resource instance serves as the module handle for classes, windows and
// icons.
HINSTANCE Instance() { return CPaintManagerUI::GetResourceInstance(); }

// Rounds up with integer division: 20 gives (35 / 16) * 16 = 32, and 32 stays 32.
int RoundUpTo16(int value) { return (value + 15) / 16 * 16; }

// Shared by the stub handlers: clearing handled passes the message on to custom handling, the
// paint manager and the previous procedure.
LRESULT NotHandled(BOOL& handled) {
  handled = FALSE;
  return 0;
}

}  // namespace

// ---------------- CWindowWnd ----------------

std::wstring_view CWindowWnd::GetSuperClassName() const { return {}; }
// WindowImplBase overrides this to ask for CS_DBLCLKS.
UINT CWindowWnd::GetClassStyle() const { return 0; }

// Registers the class named by GetWindowClassName with WindowProc. A class that already exists
// counts as success, so every Create can call this.
bool CWindowWnd::RegisterWindowClass() {
  const std::wstring className(GetWindowClassName());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::WindowProc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  // With no brush, default background erasing paints nothing.
  wc.hbrBackground = nullptr;
  wc.lpszClassName = className.c_str();
  if (RegisterClassExW(&wc) != 0) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Copies the class named by GetSuperClassName, looked up among system classes first and then this
// module's. It registers the copy under the own name with ControlProc as its procedure.
bool CWindowWnd::RegisterSuperclass() {
  const std::wstring superName(GetSuperClassName());
  const std::wstring className(GetWindowClassName());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(nullptr, superName.c_str(), &wc) && !GetClassInfoExW(Instance(), superName.c_str(), &wc)) {
    return false;
  }
  // Set on every call, including when the class already exists, so each object learns the base
  // procedure that CallPreviousProc forwards to.
  previousProc_ = wc.lpfnWndProc;
  wc.lpfnWndProc = CWindowWnd::ControlProc;
  wc.hInstance = Instance();
  wc.lpszClassName = className.c_str();
  if (RegisterClassExW(&wc) != 0) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Registers the right class, calls BeforeCreateWindow, then creates the window with this as the
// creation parameter, which the static procedure reads on WM_NCCREATE to bind the object. Returns
// null if registration or creation fails.
HWND CWindowWnd::Create(HWND parent, std::wstring_view name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
  // A non-empty superclass name takes the superclass path with ControlProc; otherwise the own
  // class with WindowProc is used.
  if (!GetSuperClassName().empty()) {
    if (!RegisterSuperclass()) return nullptr;
  } else if (!RegisterWindowClass()) {
    return nullptr;
  }
  const std::wstring className(GetWindowClassName());
  const std::wstring title(name);
  // Runs before any message reaches the object; WindowImplBase uses it to prefetch images.
  BeforeCreateWindow();
  // window_ is already set during WM_NCCREATE inside this call; storing the result again leaves it
  // null if creation failed.
  window_ = CreateWindowExW(exStyle, className.c_str(), title.c_str(), style, x, y, cx, cy, parent, menu, Instance(),
                            this);
  return window_;
}

// Converts the rectangle to a position and size: {10, 20, 110, 220} gives x 10, y 20, cx 100, cy
// 200.
HWND CWindowWnd::Create(HWND parent, std::wstring_view name, DWORD style, DWORD exStyle, const RECT& rect, HMENU menu) {
  return Create(parent, name, style, exStyle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                menu);
}

// Takes over an existing window by swapping its procedure for ControlProc. The object pointer goes
// into the window property, which ControlProc reads for every later message.
HWND CWindowWnd::Subclass(HWND window) {
  if (!IsWindow(window)) return nullptr;
  previousProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::ControlProc)));
  // A zero result means the swap failed, and no member has been changed yet.
  if (!previousProc_) return nullptr;
  subclassed_ = true;
  window_ = window;
  SetPropW(window, kSuperclassProperty, this);
  return window_;
}

// Does nothing unless the window exists and was taken over by Subclass. Later CallPreviousProc
// calls fall back to DefWindowProcW.
void CWindowWnd::Unsubclass() {
  if (!IsWindow(window_) || !subclassed_) return;
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
  previousProc_ = ::DefWindowProcW;
  subclassed_ = false;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!IsWindow(window_)) return;
  ::ShowWindow(window_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Runs a nested message loop with the owner disabled until this window is destroyed or WM_QUIT
// arrives. Returns the wParam of the last message taken, so a Close(1) whose WM_CLOSE destroys the
// window ends the loop with 1.
UINT CWindowWnd::ShowModal() {
  HWND owner = GetWindow(window_, GW_OWNER);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  if (owner) EnableWindow(owner, FALSE);
  modal_ = true;
  MSG message{};
  while (IsWindow(window_) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Re-enables and refocuses the owner before WM_CLOSE is dispatched, so the owner is enabled
    // again by the time this window goes away.
    if (message.message == WM_CLOSE && message.hwnd == window_) {
      if (owner) {
        EnableWindow(owner, TRUE);
        ::SetFocus(owner);
      }
      modal_ = false;
    }
    // The paint manager gets the first look at each message for its own translation; only messages
    // it does not take go through the standard translate and dispatch.
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT) break;
  }
  // Repeated for exits that never pass through WM_CLOSE, such as WM_QUIT or destruction by other
  // means.
  if (owner) EnableWindow(owner, TRUE);
  modal_ = false;
  // GetMessageW stops the loop on WM_QUIT, so the quit is posted again for the outer loop with the
  // same exit code.
  if (message.message == WM_QUIT) PostQuitMessage(static_cast<int>(message.wParam));
  return static_cast<UINT>(message.wParam);
}

// Re-enables the owner at once when modal, then posts WM_CLOSE carrying result in wParam, where
// ShowModal finds it.
void CWindowWnd::Close(UINT result) {
  if (modal_) {
    if (HWND owner = GetWindow(window_, GW_OWNER)) {
      EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
    modal_ = false;
  }
  if (IsWindow(window_)) ::PostMessageW(window_, WM_CLOSE, static_cast<WPARAM>(result), 0);
}

// Centers on the owner when it is not minimized and at least 10 by 10 pixels of it lie in the work
// area. Otherwise it centers on the work area of the nearest monitor. In both cases the window is
// then pulled back inside that work area.
void CWindowWnd::CenterWindow() {
  if (!IsWindow(window_)) return;
  RECT dialog{};
  GetWindowRect(window_, &dialog);
  const int width = dialog.right - dialog.left;
  const int height = dialog.bottom - dialog.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcWork;
  RECT center = area;
  HWND owner = GetWindow(window_, GW_OWNER);
  if (owner && !IsIconic(owner)) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    RECT overlap{};
    IntersectRect(&overlap, &ownerRect, &area);
    if (overlap.right - overlap.left >= 10 && overlap.bottom - overlap.top >= 10) center = ownerRect;
  }
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // Right and bottom are clamped first, then left and top, so an oversized window keeps its
  // top-left corner visible. With a work area from 0 to 1920, a width of 400 and an owner centered
  // at 1900, x is 1700 and is clamped to 1520.
  if (x + width > area.right) x = area.right - width;
  if (x < area.left) x = area.left;
  if (y + height > area.bottom) y = area.bottom - height;
  if (y < area.top) y = area.top;
  // The -1 sizes are ignored because of SWP_NOSIZE.
  SetWindowPos(window_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Loads the icon resource at the system's large and small icon sizes and sends each one that loads
// to the window. The handles are kept in members so they stay valid after this returns; a failed
// load leaves the earlier icon in place.
void CWindowWnd::SetIcon(UINT resourceId) {
  // Sizes round up to a multiple of 16, so a metric of 20 asks for a 32-pixel image.
  const int big = RoundUpTo16(GetSystemMetrics(SM_CXICON));
  const int bigY = RoundUpTo16(GetSystemMetrics(SM_CYICON));
  const int small = RoundUpTo16(GetSystemMetrics(SM_CXSMICON));
  const int smallY = RoundUpTo16(GetSystemMetrics(SM_CYSMICON));
  kw::UniqueIcon bigIcon(static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, big, bigY, LR_DEFAULTCOLOR)));
  kw::UniqueIcon smallIcon(static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, small, smallY, LR_DEFAULTCOLOR)));
  if (bigIcon) {
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
    bigIcon_ = std::move(bigIcon);
  }
  if (smallIcon) {
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
    smallIcon_ = std::move(smallIcon);
  }
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(window_, message, wParam, lParam);
}

// PostMessageW's BOOL widened to LRESULT, nonzero on success.
LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(window_, message, wParam, lParam);
}

// Sets the client size, where -1 keeps that dimension, and grows it to a window size for the
// current style, extended style and menu.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT client{};
  // The client rectangle starts at 0,0, so right and bottom are the width and height.
  if (!GetClientRect(window_, &client)) return;
  if (cx != -1) client.right = cx;
  if (cy != -1) client.bottom = cy;
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)),
                     GetMenu(window_) != nullptr, static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
  SetWindowPos(window_, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// By default every message goes to the previous procedure; WindowImplBase replaces this with its
// routing.
LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallPreviousProc(message, wParam, lParam);
}

LRESULT CWindowWnd::CallPreviousProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(previousProc_, window_, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

// Static procedure for windows of the own class. WM_NCCREATE binds the object passed to
// CreateWindowExW and stores it in GWLP_USERDATA, and every later message looks it up there.
// Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
LRESULT CALLBACK CWindowWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // On WM_NCDESTROY the previous procedure runs first, then the link is cleared so later
    // messages cannot reach the object, and OnFinalMessage runs last. HandleMessage never sees
    // this message.
    if (message == WM_NCDESTROY && self) {
      const LRESULT result = CallWindowProcW(self->previousProc_, window, message, wParam, lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (self->subclassed_) self->Unsubclass();
      self->window_ = nullptr;
      self->OnFinalMessage(window);
      return result;
    }
  }
  if (self) return self->HandleMessage(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Same binding for superclassed and subclassed windows, but through the window property instead of
// GWLP_USERDATA. Subclassed windows were bound by Subclass rather than by WM_NCCREATE.
LRESULT CALLBACK CWindowWnd::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    SetPropW(window, kSuperclassProperty, self);
    self->window_ = window;
  } else {
    self = static_cast<CWindowWnd*>(GetPropW(window, kSuperclassProperty));
    if (message == WM_NCDESTROY && self) {
      const LRESULT result = CallWindowProcW(self->previousProc_, window, message, wParam, lParam);
      if (self->subclassed_) self->Unsubclass();
      RemovePropW(window, kSuperclassProperty);
      self->window_ = nullptr;
      self->OnFinalMessage(window);
      return result;
    }
  }
  if (self) return self->HandleMessage(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------- CNotifyPump ----------------

const NotifyMap* CNotifyPump::ClassMessageMap() {
  // Only the terminating entry and no base map, so every chain walk ends here.
  static const NotifyMapEntry entries[] = {{}};
  static const NotifyMap map{nullptr, entries};
  return &map;
}

const NotifyMap* CNotifyPump::GetMessageMap() const { return ClassMessageMap(); }

// Registers another pump under a name for notifications addressed to that virtual window. An empty
// name, a null pump or a name already taken is refused with false.
bool CNotifyPump::AddVirtualWnd(std::wstring_view name, CNotifyPump* pump) {
  if (name.empty() || !pump || virtualWindows_.count(std::wstring(name))) return false;
  virtualWindows_.emplace(std::wstring(name), pump);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(std::wstring_view name) {
  auto it = virtualWindows_.find(name);
  if (it == virtualWindows_.end()) return false;
  virtualWindows_.erase(it);
  return true;
}

// A notification naming a registered virtual window is dispatched through that pump's maps alone.
// An empty or unknown name falls back to this pump's own maps.
void CNotifyPump::NotifyPump(TNotifyUI& notification) {
  if (!notification.virtualWindow.empty()) {
    auto it = virtualWindows_.find(notification.virtualWindow);
    if (it != virtualWindows_.end()) {
      it->second->LoopDispatch(notification);
      return;
    }
  }
  LoopDispatch(notification);
}

// Walks this class's map and then each base map. Within one map an entry for the sender's name
// wins at once; otherwise the first entry for the type with no control name runs. For a click from
// okbtn, a derived map holding a click entry for cancelbtn and one for any sender runs the latter,
// and the base OnClick is never reached. Returns whether any handler ran.
bool CNotifyPump::LoopDispatch(TNotifyUI& notification) {
  const std::wstring senderName = notification.sender ? notification.sender->GetName() : std::wstring();
  for (const NotifyMap* map = GetMessageMap(); map; map = map->base) {
    const NotifyMapEntry* anySender = nullptr;
    // The list ends at the first entry with no type, which the empty {} terminators provide.
    for (const NotifyMapEntry* entry = map->entries; entry && entry->type; ++entry) {
      if (notification.type != entry->type) continue;
      // A null or empty control name marks an entry for any sender.
      const bool forAny = !entry->controlName || !*entry->controlName;
      if (!forAny && notification.sender && senderName == entry->controlName) {
        (this->*entry->handler)(notification);
        return true;
      }
      if (forAny && !anySender) anySender = entry;
    }
    if (anySender) {
      (this->*anySender->handler)(notification);
      return true;
    }
  }
  return false;
}

// ---------------- WindowImplBase ----------------

const NotifyMap* WindowImplBase::ClassMessageMap() {
  // Every entry has no control name, so each acts for any sender unless a derived map handles the
  // type first.
  static const NotifyMapEntry entries[] = {
      {L"click", nullptr, NotifyHandlerOf(&WindowImplBase::OnClick)},
      {L"headerclick", nullptr, NotifyHandlerOf(&WindowImplBase::OnHeaderClick)},
      {L"selectchanged", nullptr, NotifyHandlerOf(&WindowImplBase::OnSelectChanged)},
      {L"textchanged", nullptr, NotifyHandlerOf(&WindowImplBase::OnTextChanged)},
      {L"itemselect", nullptr, NotifyHandlerOf(&WindowImplBase::OnItemSelect)},
      {L"timer", nullptr, NotifyHandlerOf(&WindowImplBase::OnTimer)},
      {},
  };
  // Chained to the CNotifyPump map, which ends the walk.
  static const NotifyMap map{CNotifyPump::ClassMessageMap(), entries};
  return &map;
}

const NotifyMap* WindowImplBase::GetMessageMap() const { return ClassMessageMap(); }

// CS_DBLCLKS lets the window receive double-click messages.
UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

// Title-bar buttons are matched by their skin names. Close posts WM_CLOSE with result 1; the
// others go through WM_SYSCOMMAND so OnSysCommand can swap the maximize and restore buttons.
void WindowImplBase::OnClick(TNotifyUI& notification) {
  const std::wstring name = notification.sender ? notification.sender->GetName() : std::wstring();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

// A point counts as caption only if the control and every ancestor are of a class in the list,
// compared in lower case, and none returns true from IsDynamic for the point. So a label inside a
// horizontal layout is caption, but a button, or a label inside a button, is not.
bool WindowImplBase::IsCaptionControl(CControlUI* control, POINT point) {
  static constexpr std::wstring_view kCaptionClasses[] = {
      L"controlui",   L"textui",        L"labelui",      L"containerui",   L"horizontallayoutui",
      L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui", L"progresscontainerui"};
  if (!control) return false;
  for (CControlUI* c = control; c; c = c->GetParent()) {
    if (c->IsDynamic(point)) return false;
    std::wstring className(c->GetClassName());
    std::transform(className.begin(), className.end(), className.begin(),
                   [](wchar_t ch) { return static_cast<wchar_t>(std::towlower(ch)); });
    if (std::find(std::begin(kCaptionClasses), std::end(kCaptionClasses), className) == std::end(kCaptionClasses)) {
      return false;
    }
  }
  return true;
}

// Notifications without a sender are dropped before dispatch.
void WindowImplBase::Notify(TNotifyUI& notification) {
  if (!notification.sender) return;
  NotifyPump(notification);
}

// As a pre-message filter, Return and Escape key presses go to ResponseDefaultKeyEvent, and a
// nonzero answer stops the message. By default only Escape is swallowed.
LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    const LRESULT result = ResponseDefaultKeyEvent(wParam);
    handled = result != 0;
    return result;
  }
  return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE ? TRUE : FALSE; }

CControlUI* WindowImplBase::CreateControl(std::wstring_view) { return nullptr; }

std::wstring WindowImplBase::QueryControlText(std::wstring_view, std::wstring_view) { return {}; }

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

// When the window is not minimized the message is claimed without default processing, so the
// standard frame is not drawn. TRUE on deactivation lets it go ahead. A minimized window leaves
// the message to the previous procedure.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (IsIconic(window_)) {
    handled = FALSE;
    return 0;
  }
  return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 without default handling makes the whole window the client area, so there is no
// standard frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// Hit-tests in client coordinates. Unless the window is maximized, points within the size box of
// the inset client edges give the resize codes, corners first. Points in the caption rectangle
// over a caption control then give HTCAPTION, so the window can be dragged; everything else is
// HTCLIENT.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window_, &point);
  RECT client{};
  GetClientRect(window_, &client);
  if (!IsZoomed(window_)) {
    const RECT inset = paintManager_.GetSizeBoxInset();
    client.left += inset.left;
    client.top += inset.top;
    client.right -= inset.right;
    client.bottom -= inset.bottom;
    const RECT box = paintManager_.GetSizeBox();
    // With a zero inset, a size box of 4 on each side and a 400x300 client, the point (2, 1) is
    // HTTOPLEFT and (200, 1) is HTTOP.
    if (point.y < client.top + box.top) {
      if (point.x < client.left + box.left) return HTTOPLEFT;
      if (point.x > client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (point.y > client.bottom - box.bottom) {
      if (point.x < client.left + box.left) return HTBOTTOMLEFT;
      if (point.x > client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (point.x < client.left + box.left) return HTLEFT;
    if (point.x > client.right - box.right) return HTRIGHT;
  }
  const RECT caption = paintManager_.GetCaptionRect();
  // A caption bottom of -1 reaches the client bottom; any other bottom goes through Scale, while
  // left, right and top are compared as given.
  const int bottom = caption.bottom == -1 ? client.bottom : paintManager_.Scale(caption.bottom);
  if (point.x >= client.left + caption.left && point.x < client.right - caption.right && point.y >= caption.top &&
      point.y < bottom) {
    if (IsCaptionControl(paintManager_.FindControl(point), point)) return HTCAPTION;
  }
  return HTCLIENT;
}

// Maximizes into the work area of the window's monitor, falling back to the primary monitor. Track
// limits come from the paint manager: a zero maximum dimension means the work area, and the
// minimum goes through Scale.
LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONULL);
  if (!monitor) monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitorInfo{};
  monitorInfo.cbSize = sizeof(monitorInfo);
  GetMonitorInfoW(monitor, &monitorInfo);
  RECT work = monitorInfo.rcWork;
  // On a non-primary monitor the work rectangle is moved to origin 0,0 before it is used; a work
  // area of (1920, 0)-(3840, 1040) gives position 0,0 and size 1920x1040.
  if (!(monitorInfo.dwFlags & MONITORINFOF_PRIMARY)) OffsetRect(&work, -work.left, -work.top);
  const int width = work.right - work.left;
  const int height = work.bottom - work.top;
  info->ptMaxPosition = POINT{work.left, work.top};
  info->ptMaxSize = POINT{width, height};
  const SIZE maxInfo = paintManager_.GetMaxInfo();
  const SIZE minInfo = paintManager_.GetMinInfo();
  info->ptMaxTrackSize = POINT{maxInfo.cx != 0 ? maxInfo.cx : width, maxInfo.cy != 0 ? maxInfo.cy : height};
  info->ptMinTrackSize = POINT{paintManager_.Scale(minInfo.cx), paintManager_.Scale(minInfo.cy)};
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

// For a skin with round corners, each resize gives the window a fresh rounded region one pixel
// wider and taller than the window rectangle. handled is cleared so the paint manager still sees
// WM_SIZE.
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
  const SIZE round = paintManager_.GetRoundCorner();
  if ((round.cx != 0 || round.cy != 0) && !IsIconic(window_)) {
    RECT window{};
    GetWindowRect(window_, &window);
    kw::UniqueRegion region(CreateRoundRectRgn(0, 0, window.right - window.left + 1, window.bottom - window.top + 1,
                                               round.cx, round.cy));
    // The window owns the region once it is set.
    if (SetWindowRgn(window_, region.Get(), TRUE) != 0) region.Release();
  }
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

// Close from the system menu becomes WM_CLOSE sent through the window's own handling; the low four
// bits of wParam are masked off because the system uses them. Other commands run in the previous
// procedure. If that changes the maximized state of a window that is not minimized, it swaps which
// of maxbtn and restorebtn is shown.
LRESULT WindowImplBase::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    SendMessage(WM_CLOSE, 0, 0);
    return 0;
  }
  const bool wasZoomed = IsZoomed(window_) != FALSE;
  const LRESULT result = CallPreviousProc(message, wParam, lParam);
  const bool zoomed = IsZoomed(window_) != FALSE;
  if (zoomed != wasZoomed && !IsIconic(window_)) {
    if (CControlUI* maxButton = paintManager_.FindControl(L"maxbtn")) maxButton->SetVisible(!zoomed);
    if (CControlUI* restoreButton = paintManager_.FindControl(L"restorebtn")) restoreButton->SetVisible(zoomed);
  }
  return result;
}

void WindowImplBase::BeforeCreateWindow() {
  // The system takes tens of milliseconds to make the window: the first
  // view's images are decoded meanwhile (a skin from resources is not read).
  if (GetSkinType().empty()) paintManager_.PrefetchImages(GetSkinFile());
}

// The paint manager is initialized and the pre-message filter added before the skin is built. The
// root is attached before window access and the notifier, and InitWindow runs last. A skin that
// fails to build shows an error box and ends the process with code 1 through the replaceable
// actions; if those return, -1 makes window creation fail.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  const LONG style = GetStyle();
  // The clip styles keep child and sibling windows out of this window's painting.
  SetWindowLongW(window_, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  paintManager_.Init(window_, GetManagerName());
  paintManager_.AddPreMessageFilter(this);
  OnPrepareCreate();
  CDialogBuilder builder;
  const std::wstring skinFile = GetSkinFile();
  const std::wstring skinType = GetSkinType();
  CControlUI* root = builder.Create(skinFile, skinType, this, &paintManager_);
  if (!root) {
    const UiActions& actions = CurrentUiActions();
    actions.messageBox(nullptr, SkinText(TextId::kSkinFailure) + skinFile, SkinText(TextId::kSkinFailureCaption),
                       MB_OK | MB_ICONERROR);
    actions.exitProcess(1);
    return -1;
  }
  paintManager_.AttachDialog(root);
  AttachWindowAccess(paintManager_);
  paintManager_.AddNotifier(this);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnRButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) { return NotHandled(handled); }

// The current style without WS_CAPTION, which OnCreate writes back so the window has no system
// title bar.
LONG WindowImplBase::GetStyle() { return GetWindowLongW(window_, GWL_STYLE) & ~WS_CAPTION; }

// Each message is offered in turn to its routed handler, HandleCustomMessage, the paint manager
// and finally the previous procedure. A step that leaves handled TRUE, or a paint manager that
// returns true, ends the chain. WM_SIZE, for example, is cleared by OnSize and by the default
// custom handler, so it reaches the paint manager.
LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  using Handler = LRESULT (WindowImplBase::*)(UINT, WPARAM, LPARAM, BOOL&);
  struct Route {
    UINT message;
    Handler handler;
  };
  // Searched linearly by message; each message appears once.
  static constexpr Route kRoutes[] = {
      {WM_CLOSE, &WindowImplBase::OnClose},
      {WM_DESTROY, &WindowImplBase::OnDestroy},
      {WM_NCACTIVATE, &WindowImplBase::OnNcActivate},
      {WM_NCCALCSIZE, &WindowImplBase::OnNcCalcSize},
      {WM_NCPAINT, &WindowImplBase::OnNcPaint},
      {WM_NCHITTEST, &WindowImplBase::OnNcHitTest},
      {WM_GETMINMAXINFO, &WindowImplBase::OnGetMinMaxInfo},
      {WM_MOUSEWHEEL, &WindowImplBase::OnMouseWheel},
      {WM_MOUSEHOVER, &WindowImplBase::OnMouseHover},
      {WM_SIZE, &WindowImplBase::OnSize},
      {WM_CHAR, &WindowImplBase::OnChar},
      {WM_SYSCOMMAND, &WindowImplBase::OnSysCommand},
      {WM_CREATE, &WindowImplBase::OnCreate},
      {WM_KEYDOWN, &WindowImplBase::OnKeyDown},
      {WM_KILLFOCUS, &WindowImplBase::OnKillFocus},
      {WM_SETFOCUS, &WindowImplBase::OnSetFocus},
      {WM_LBUTTONUP, &WindowImplBase::OnLButtonUp},
      {WM_LBUTTONDOWN, &WindowImplBase::OnLButtonDown},
      {WM_MOUSEMOVE, &WindowImplBase::OnMouseMove},
      {WM_RBUTTONDOWN, &WindowImplBase::OnRButtonDown},
      {WM_RBUTTONUP, &WindowImplBase::OnRButtonUp},
  };
  // Routed handlers start with handled TRUE, so one that never touches it claims the message.
  BOOL handled = TRUE;
  LRESULT result = 0;
  const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                  [message](const Route& r) { return r.message == message; });
  if (route != std::end(kRoutes)) {
    result = (this->*(route->handler))(message, wParam, lParam, handled);
    if (handled) return result;
  }
  // Reset, because a routed handler that declined has set it FALSE.
  handled = TRUE;
  result = HandleCustomMessage(message, wParam, lParam, handled);
  if (handled) return result;
  if (paintManager_.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

// Undoes OnCreate's registrations, window access first, then frees the controls under the root.
// The static procedure has already cleared the window link when this runs.
void WindowImplBase::OnFinalMessage(HWND) {
  DetachWindowAccess(paintManager_);
  paintManager_.RemovePreMessageFilter(this);
  paintManager_.RemoveNotifier(this);
  paintManager_.ReapObjects(paintManager_.GetRoot());
}

}  // namespace DuiLib
