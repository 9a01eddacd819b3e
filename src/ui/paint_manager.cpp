// The paint manager's own room: construction, the window's attributes, its
// DPI scale, the control tree, focus and Tab, control timers, notifications
// and filters. The other rooms are named in README.
#include "ui/paint_manager.h"

#include <algorithm>
#include <string>

#include "ui/container.h"
#include "ui/control.h"
#include "ui/render/image_prefetch.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager_rooms.h"
#include "ui/shadow.h"
#include "ui/render/system_libraries.h"
#include "ui/ui_actions.h"
#include "ui/base/value_parse.h"
#include "ui/render/warm_up.h"

namespace DuiLib {

using rooms::SharedState;

namespace {

// Window timer ids advance by (last + 1) % 240, so they cycle through 0 to 239: after 239 comes 0.
constexpr UINT kTimerIdWrap = 240;

// True when control is ancestor or lies under it through GetParent; a null control or a null
// ancestor gives false.
bool Contains(const CControlUI* ancestor, const CControlUI* control) {
  for (const CControlUI* c = control; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace

// ---------------- Construction ----------------

CPaintManagerUI::CPaintManagerUI()
    : imageCaches_(std::make_unique<ImageCaches>()), shadow_(std::make_unique<CShadowUI>()) {
  // The window does not wait for the warm-up before its first frame.
  UiProcess().WarmUp().Start();
  // Loaded now rather than in the middle of the first frame.
  HasAlphaBlend();
  // The system font entry lives in shared state and is built only by the first manager to find it
  // empty.
  if (!SharedState().systemFont) SharedState().systemFont = rooms::SystemFontEntry();
}

// root_ is nulled by std::exchange before the delete, so reaping during that delete no longer sees
// a root. Queued controls are deleted before the tree.
CPaintManagerUI::~CPaintManagerUI() {
  RemoveAllTimers();
  DestroyTooltip();
  // The tree goes first, while the manager still answers its reaping.
  std::vector<CControlUI*> cleanup;
  // The queue is swapped out first, so deletions that queue more controls add to a fresh vector
  // instead of the one being walked.
  cleanup.swap(delayedCleanup_);
  for (CControlUI* control : cleanup) delete control;
  CControlUI* root = std::exchange(root_, nullptr);
  delete root;
  surface_.Release();
  // Removes this manager from the process-wide list that Init added it to.
  auto& managers = SharedState().managers;
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

// The style tables and draw infos are reset on every call; the paint DC and the shared-list
// registration change only when the window does.
void CPaintManagerUI::Init(HWND window, std::wstring_view name) {
  tables_ = CStyleTables{};
  RemoveAllDrawInfos();
  name_ = name;
  if (window_ != window) {
    window_ = window;
    paintDc_ = kw::WindowDc(window);
    auto& managers = SharedState().managers;
    // The lookup keeps the manager listed once, even when Init runs for several windows.
    if (std::find(managers.begin(), managers.end(), this) == managers.end()) managers.push_back(this);
  }
}

SIZE CPaintManagerUI::GetClientSize() const {
  RECT client{};
  // Without a window the size is 0 by 0.
  if (window_) GetClientRect(window_, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

// ---------------- Window attributes ----------------

std::span<const AttributeSetter<CPaintManagerUI>> CPaintManagerUI::WindowAttributeTable() {
  using M = CPaintManagerUI;
  // "opacity" and "alpha" share one setter, as do "layered" and "bktrans", while "textdesigner"
  // and "dockwnd" are accepted and ignored. Opacity values are cast to BYTE, keeping the low 8
  // bits, so 300 becomes 44.
  static constexpr AttributeSetter<CPaintManagerUI> kTable[] = {
      {L"size", [](M& m, std::wstring_view v) { const IntSize s = ParseSize(v); m.SetInitSize(s.cx, s.cy); }},
      {L"mininfo", [](M& m, std::wstring_view v) { const IntSize s = ParseSize(v); m.SetMinInfo(s.cx, s.cy); }},
      {L"maxinfo", [](M& m, std::wstring_view v) { const IntSize s = ParseSize(v); m.SetMaxInfo(s.cx, s.cy); }},
      {L"caption", [](M& m, std::wstring_view v) {
         const IntRect r = ParseRect(v);
         m.captionRect_ = RECT{r.left, r.top, r.right, r.bottom};
       }},
      {L"sizebox", [](M& m, std::wstring_view v) {
         const IntRect r = ParseRect(v);
         m.sizeBox_ = RECT{r.left, r.top, r.right, r.bottom};
       }},
      {L"sizeboxinset", [](M& m, std::wstring_view v) {
         const IntRect r = ParseRect(v);
         m.sizeBoxInset_ = RECT{r.left, r.top, r.right, r.bottom};
       }},
      {L"roundcorner", [](M& m, std::wstring_view v) { const IntSize s = ParseSize(v); m.roundCorner_ = SIZE{s.cx, s.cy}; }},
      {L"showdirty", [](M& m, std::wstring_view v) { m.showDirty_ = ParseBool(v); }},
      {L"opacity", [](M& m, std::wstring_view v) { m.SetOpacity(static_cast<BYTE>(ParseInt(v))); }},
      {L"alpha", [](M& m, std::wstring_view v) { m.SetOpacity(static_cast<BYTE>(ParseInt(v))); }},
      {L"layeredopacity", [](M& m, std::wstring_view v) { m.SetLayeredOpacity(static_cast<BYTE>(ParseInt(v))); }},
      {L"layered", [](M& m, std::wstring_view v) { m.SetLayered(ParseBool(v)); }},
      {L"bktrans", [](M& m, std::wstring_view v) { m.SetLayered(ParseBool(v)); }},
      {L"layeredimage", [](M& m, std::wstring_view v) { m.SetLayeredImage(v); }},
      {L"noactivate", [](M& m, std::wstring_view v) { m.noActivate_ = ParseBool(v); }},
      {L"disabledfontcolor", [](M& m, std::wstring_view v) { m.defaultDisabledColor_ = ParseColor(v); }},
      {L"defaultfontcolor", [](M& m, std::wstring_view v) { m.defaultFontColor_ = ParseColor(v); }},
      {L"linkfontcolor", [](M& m, std::wstring_view v) { m.defaultLinkFontColor_ = ParseColor(v); }},
      {L"linkhoverfontcolor", [](M& m, std::wstring_view v) { m.defaultLinkHoverFontColor_ = ParseColor(v); }},
      {L"selectedcolor", [](M& m, std::wstring_view v) { m.defaultSelectedColor_ = ParseColor(v); }},
      // The shadow's look; its setters refuse values out of range.
      {L"showshadow", [](M& m, std::wstring_view v) { m.shadow_->ShowShadow(ParseBool(v)); }},
      {L"shadowsize", [](M& m, std::wstring_view v) { m.shadow_->SetSize(ParseInt(v)); }},
      {L"shadowsharpness", [](M& m, std::wstring_view v) { m.shadow_->SetSharpness(ParseInt(v)); }},
      {L"shadowdarkness", [](M& m, std::wstring_view v) { m.shadow_->SetDarkness(ParseInt(v)); }},
      {L"shadowposition", [](M& m, std::wstring_view v) {
         const IntSize s = ParseSize(v);
         m.shadow_->SetPosition(s.cx, s.cy);
       }},
      {L"shadowcolor", [](M& m, std::wstring_view v) { m.shadow_->SetColor(ParseColor(v)); }},
      {L"shadowcorner", [](M& m, std::wstring_view v) {
         const IntRect r = ParseRect(v);
         m.shadow_->SetShadowCorner(RECT{r.left, r.top, r.right, r.bottom});
       }},
      {L"shadowimage", [](M& m, std::wstring_view v) { m.shadow_->SetImage(v); }},
      {L"gdiplustext", [](M& m, std::wstring_view v) { m.gdiplusText_ = ParseBool(v); }},
      {L"textdesigner", [](M&, std::wstring_view) {}},
      {L"textrenderinghint", [](M& m, std::wstring_view v) { m.textRenderingHint_ = ParseInt(v); }},
      {L"textrenderdouble", [](M& m, std::wstring_view v) { m.textRenderDouble_ = ParseBool(v); }},
      {L"tooltiphovertime", [](M& m, std::wstring_view v) { m.tooltipHoverTime_ = ParseInt(v); }},
      {L"tooltipbkcolor", [](M& m, std::wstring_view v) { m.tooltipBkColor_ = ParseColor(v); }},
      {L"tooltiptextcolor", [](M& m, std::wstring_view v) { m.tooltipTextColor_ = ParseColor(v); }},
      {L"dockwnd", [](M&, std::wstring_view) {}},
      {L"normaltab", [](M& m, std::wstring_view v) { m.normalTab_ = ParseBool(v); }},
      {L"autodpi", [](M& m, std::wstring_view v) { m.autoDpi_ = ParseBool(v); }},
      {L"KillFocusSendButtonUp", [](M& m, std::wstring_view v) { m.killFocusSendsButtonUp_ = ParseBool(v); }},
  };
  return kTable;
}

void CPaintManagerUI::SetWindowAttribute(std::wstring_view name, std::wstring_view value) {
  // The table's result is ignored, so an unknown window attribute is dropped without effect.
  ApplyFromTable(WindowAttributeTable(), *this, name, value);
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  // The size is DPI-scaled, but the window is resized only while no root is attached.
  initSize_ = SIZE{Scale(cx), Scale(cy)};
  if (!root_ && window_) {
    SetWindowPos(window_, nullptr, 0, 0, initSize_.cx, initSize_.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  // If either dimension is negative, neither is stored.
  if (cx >= 0 && cy >= 0) minInfo_ = SIZE{cx, cy};
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  if (cx >= 0 && cy >= 0) maxInfo_ = SIZE{cx, cy};
}

void CPaintManagerUI::SetOpacity(BYTE opacity) {
  opacity_ = opacity;
  if (!window_) return;
  // Sets the layered style and one alpha for the whole window; the color key is unused.
  const LONG exStyle = GetWindowLongW(window_, GWL_EXSTYLE);
  SetWindowLongW(window_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  SetLayeredWindowAttributes(window_, 0, opacity, LWA_ALPHA);
}

void CPaintManagerUI::SetLayeredOpacity(BYTE opacity) {
  // Only stores the opacity and marks the whole client for repaint, leaving the window's style
  // alone.
  opacity_ = opacity;
  if (!window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  layeredUpdate_ = client;
  Invalidate(client);
}

void CPaintManagerUI::SetLayered(bool layered) {
  // Child windows, a missing window and an unchanged state all return before anything changes.
  if (!window_ || (GetWindowLongW(window_, GWL_STYLE) & WS_CHILD) || layered_ == layered) return;
  layered_ = layered;
  layeredChanged_ = true;
  LONG exStyle = GetWindowLongW(window_, GWL_EXSTYLE);
  exStyle = layered ? (exStyle | WS_EX_LAYERED) : (exStyle & ~WS_EX_LAYERED);
  SetWindowLongW(window_, GWL_EXSTYLE, exStyle);
  // A style switch forces relayout and marks the whole client as the layered dirty area.
  if (root_) root_->NeedUpdate();
  needUpdate_ = true;
  RECT client{};
  GetClientRect(window_, &client);
  layeredUpdate_ = client;
  Invalidate(client);
}

void CPaintManagerUI::SetLayeredInset(const RECT& inset) {
  layeredInset_ = inset;
  layeredChanged_ = true;
  Invalidate();
}

void CPaintManagerUI::SetLayeredImage(std::wstring_view image) {
  layeredImage_ = image;
  // Setting a layered image always turns layered mode on.
  SetLayered(true);
  Invalidate();
}

// ---------------- DPI ----------------

void CPaintManagerUI::SetDPI(int dpi) {
  // Scales are read before and after the change for the window resize and the posted message.
  // Cached draw infos and fonts are rebuilt for the new scale.
  const int oldScale = dpi_.EffectiveScale();
  dpi_.SetScaleFromDpi(dpi);
  const int newScale = dpi_.EffectiveScale();
  RemoveAllDrawInfos();
  RebuildFontsForDpi();
  if (root_) {
    // The list is the manager's shared foundControls_, which every FindSubControlsByClass call
    // clears and refills.
    for (CControlUI* control : FindSubControlsByClass(root_, L"RichEdit")) control->OnDpiFontChanged();
  }
  // Maximized windows keep their size, and an old scale of 0 or less skips the resize and its
  // division.
  if (window_ && !IsZoomed(window_) && oldScale > 0) ResizeForScale(oldScale, newScale);
  if (root_) root_->NeedUpdate();
  needUpdate_ = true;
  // Posts the old scale in wParam and the new one in lParam, then notifies the root.
  if (window_) PostMessageW(window_, kMsgDpiChanged, static_cast<WPARAM>(oldScale), static_cast<LPARAM>(newScale));
  if (root_) SendNotify(root_, L"dpichanged");
}

int CPaintManagerUI::GetMonitorDpi(HWND window) {
  const MonitorDpi monitor = QueryWindowMonitorDpi(window);
  // A failed query shows a message box but still returns the dpi from the query.
  if (monitor.queryFailed) CurrentUiActions().messageBox(nullptr, L"GetDpiForMonitor failed", L"Notification", MB_OK);
  return monitor.dpi;
}

void CPaintManagerUI::ResizeForScale(int oldScale, int newScale) {
  RECT window{};
  if (!GetWindowRect(window_, &window)) return;
  // Example: 800 wide at old scale 100 and new scale 150 gives 800*150/100 = 1200. The integer
  // division truncates.
  const int width = (window.right - window.left) * newScale / oldScale;
  const int height = (window.bottom - window.top) * newScale / oldScale;
  SetWindowPos(window_, nullptr, window.left, window.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------- Control tree ----------------

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  // The shadow is a window of its own, made and shown after the first frame
  // (it costs about as much as drawing the whole window).
  if (completedPaints_ > 0) shadow_->Create(this);
  // Focus, hover, press and tab state all refer to the old tree, so they are cleared before the
  // swap.
  focusViews_.clear();
  tabOrder_.clear();
  lastTabIndex_ = -1;
  focus_ = nullptr;
  hover_ = nullptr;
  pressed_ = nullptr;
  keyPressed_ = nullptr;
  lastHoverTarget_ = nullptr;
  // The old root is queued and deleted when the async queue runs, not now; re-attaching the same
  // root queues nothing.
  if (root_ && root_ != root) AddDelayedCleanup(root_);
  root_ = root;
  needUpdate_ = true;
  firstLayout_ = true;
  // With autodpi the shared global DPI is applied before the new tree is initialized.
  if (autoDpi_) SetDPI(SharedState().globalDpi);
  return InitControls(root, nullptr);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  // Without an explicit parent, the control keeps its current parent.
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  // The subtree's names, later ones winning.
  control->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        static_cast<CPaintManagerUI*>(data)->AddNameMapEntry(c);
        return nullptr;
      },
      this, UIFIND_ALL);
  return true;
}

void CPaintManagerUI::AddNameMapEntry(CControlUI* control) {
  const std::wstring name = control->GetName();
  // A control renamed leaves its old entry.
  for (auto it = nameMap_.begin(); it != nameMap_.end(); ++it) {
    // At most one stale entry is removed, and a control with an empty name only loses its old
    // entry. Example: a control renamed from "ok" to "cancel" loses "ok" and gains "cancel".
    if (it->second == control && it->first != name) {
      nameMap_.erase(it);
      break;
    }
  }
  // insert_or_assign lets the later of two controls with the same name take the entry.
  if (!name.empty()) nameMap_.insert_or_assign(name, control);
}

CControlUI* CPaintManagerUI::FindControl(std::wstring_view name) const {
  auto it = nameMap_.find(name);
  return it == nameMap_.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControl(POINT point) const { return FindSubControlByPoint(root_, point); }

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT point) const {
  if (!parent) parent = root_;
  if (!parent) return nullptr;
  // The callback accepts every control it is offered, so the result is the first control the walk
  // yields for this point under the hit-test, top-first flags.
  return parent->FindControl([](CControlUI* c, void*) { return c; }, &point,
                             UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::wstring_view name) const {
  if (!parent) parent = root_;
  if (!parent) return nullptr;
  return parent->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        // Names compare exactly, and the first match in walk order is returned.
        return c->GetName() == *static_cast<std::wstring_view*>(data) ? c : nullptr;
      },
      &name, UIFIND_ALL);
}

// The returned reference is to foundControls_, which the next call clears, so callers needing the
// list afterwards must copy it.
std::vector<CControlUI*>& CPaintManagerUI::FindSubControlsByClass(CControlUI* parent, std::wstring_view className) {
  foundControls_.clear();
  if (!parent) parent = root_;
  if (!parent) return foundControls_;
  struct Search {
    std::wstring_view className;
    std::vector<CControlUI*>* found;
  } search{className, &foundControls_};
  parent->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        auto* s = static_cast<Search*>(data);
        // "*" matches every control; otherwise the class name must be equal.
        if (s->className == L"*" || c->GetClassName() == s->className) s->found->push_back(c);
        return nullptr;
      },
      &search, UIFIND_ALL);
  return foundControls_;
}

// Clears every reference the manager holds to a control that is going away: state pointers,
// timers, queued senders, names, the tab order, post-paint, focus views, search results and native
// windows.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (!control) return;
  if (control == focus_) focus_ = nullptr;
  if (control == hover_) hover_ = nullptr;
  if (control == pressed_) pressed_ = nullptr;
  if (control == keyPressed_) keyPressed_ = nullptr;
  if (control == lastHoverTarget_) lastHoverTarget_ = nullptr;
  if (control == focusPending_) focusPending_ = nullptr;
  KillTimers(control);
  // Queued notifications stay in the queue with a null sender, so delivery skips the sender's
  // listeners but still reaches the notifiers.
  for (TNotifyUI& queued : asyncNotifications_) {
    if (queued.sender == control) queued.sender = nullptr;
  }
  // Every name entry pointing at the control goes, not just one.
  for (auto it = nameMap_.begin(); it != nameMap_.end();) {
    it = it->second == control ? nameMap_.erase(it) : std::next(it);
  }
  auto drop = [control](std::vector<CControlUI*>& list) {
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
  };
  const auto tab = std::find(tabOrder_.begin(), tabOrder_.end(), control);
  if (tab != tabOrder_.end()) {
    const int index = static_cast<int>(tab - tabOrder_.begin());
    tabOrder_.erase(tab);
    // Keeps lastTabIndex_ on the same control. Example: tabOrder_ [A, B, C] with index 2 (C);
    // removing B leaves index 1, still C. Removing the control at the index itself steps back one,
    // and removing A when the index is 0 gives -1.
    if (lastTabIndex_ >= index) --lastTabIndex_;
  }
  drop(postPaint_);
  drop(focusViews_);
  drop(foundControls_);
  nativeWindows_.erase(std::remove_if(nativeWindows_.begin(), nativeWindows_.end(),
                                      [control](const auto& entry) { return entry.first == control; }),
                       nativeWindows_.end());
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control) return;
  // Detaches the control from its parent before it waits for deletion.
  control->SetManager(this, nullptr, false);
  delayedCleanup_.push_back(control);
  // Only one async message is outstanding; DeliverAsyncQueue resets the flag. A failed post leaves
  // the flag false, so the next call tries again.
  if (!asyncPosted_ && window_) {
    asyncPosted_ = PostMessageW(window_, kMsgAsyncNotify, 0, 0) != FALSE;
  }
}

void CPaintManagerUI::Invalidate() {
  if (!window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  Invalidate(client);
}

// Empty rects are ignored. In layered mode the dirty rects accumulate in layeredUpdate_, and one
// layered-paint message stays posted until its flag is reset.
void CPaintManagerUI::Invalidate(const RECT& rect) {
  if (!window_ || IsRectEmpty(&rect)) return;
  if (layered_) {
    UnionRect(&layeredUpdate_, &layeredUpdate_, &rect);
    if (!layeredPaintPosted_) layeredPaintPosted_ = PostMessageW(window_, rooms::kMsgLayeredPaint, 0, 0) != FALSE;
  }
  InvalidateRect(window_, &rect, FALSE);
}

bool CPaintManagerUI::AddPostPaint(CControlUI* control) {
  // A control already queued for post-paint is refused, and false is returned.
  if (std::find(postPaint_.begin(), postPaint_.end(), control) != postPaint_.end()) return false;
  postPaint_.push_back(control);
  return true;
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* control) {
  auto it = std::find(postPaint_.begin(), postPaint_.end(), control);
  if (it == postPaint_.end()) return false;
  postPaint_.erase(it);
  return true;
}

void CPaintManagerUI::AddNativeWindow(CControlUI* control, HWND window) {
  // Both must be non-null. The same pair can be added more than once.
  if (control && window) nativeWindows_.emplace_back(control, window);
}

// Removes every entry for that window handle.
void CPaintManagerUI::RemoveNativeWindow(HWND window) {
  nativeWindows_.erase(std::remove_if(nativeWindows_.begin(), nativeWindows_.end(),
                                      [window](const auto& entry) { return entry.second == window; }),
                       nativeWindows_.end());
}

// Climbs through the parents. Each parent must be a container that lists the child at a
// non-negative index, so a control whose parent no longer holds it answers false. Reaching root_
// answers true.
bool CPaintManagerUI::IsInRoot(CControlUI* control) const {
  for (CControlUI* c = control; c; c = c->GetParent()) {
    if (c == root_) return true;
    CControlUI* parent = c->GetParent();
    if (!parent) return false;
    auto* container = static_cast<IContainerUI*>(parent->FindInterface(L"IContainer"));
    // A parent that is not a container, or that does not list the child, ends the climb with
    // false.
    if (!container || container->GetItemIndex(c) < 0) return false;
  }
  return false;
}

// ---------------- Focus and Tab ----------------

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_) return;
  // The native window must have keyboard focus before one of its controls can take it.
  if (window_ && ::GetFocus() != window_ && control) ::SetFocus(window_);
  CControlUI* old = focus_;
  if (old) {
    TEventUI event = MakeEvent(UIEVENT_KILLFOCUS, old, reinterpret_cast<WPARAM>(control), 0);
    old->Event(event);
    SendNotify(old, L"killfocus", reinterpret_cast<WPARAM>(control));
    // focusViews_ is copied because notification handlers may add or remove views. A view loses
    // focus only when the new control lies outside it, so moving within one view sends no view
    // notification.
    for (CControlUI* view : std::vector<CControlUI*>(focusViews_)) {
      if (Contains(view, old) && !Contains(view, control)) SendNotify(view, L"killfocusview");
    }
    // focus_ is cleared before the new control is checked, so an invalid target leaves no control
    // focused.
    focus_ = nullptr;
  }
  // The target must belong to this manager and be visible and enabled.
  if (control && control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
    focus_ = control;
    TEventUI event = MakeEvent(UIEVENT_SETFOCUS, control, 0, 0);
    control->Event(event);
    SendNotify(control, L"setfocus");
    for (CControlUI* view : std::vector<CControlUI*>(focusViews_)) {
      if (Contains(view, control) && !Contains(view, old)) SendNotify(view, L"setfocusview");
    }
  }
}

// Gives the native window focus at once and only records the control as pending; an update is
// requested on the root.
void CPaintManagerUI::SetFocusNeeded(CControlUI* control) {
  if (window_) ::SetFocus(window_);
  if (!control) return;
  focusPending_ = control;
  focusNeeded_ = true;
  if (root_) root_->NeedUpdate();
}

// Works only with normaltab set, no focus pending and a root. The order is tree walk order, not
// reading order.
bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (!normalTab_ || focusNeeded_ || !root_) return false;
  std::vector<CControlUI*> candidates;
  root_->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        // Only the tab-stop flag with keyboard enabled counts here, without the IsTabSupport
        // alternative.
        if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled()) {
          static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
        }
        return nullptr;
      },
      &candidates, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  if (candidates.empty()) return false;
  const int count = static_cast<int>(candidates.size());
  auto current = std::find(candidates.begin(), candidates.end(), focus_);
  // With no current focus the start is -1 going forward or count going back, so the next step
  // lands on the first or last candidate.
  int index = current == candidates.end() ? (forward ? -1 : count) : static_cast<int>(current - candidates.begin());
  // The double modulo keeps the result non-negative: with 3 candidates, (-1 % 3 + 3) % 3 = 2.
  index = ((index + (forward ? 1 : -1)) % count + count) % count;
  SetFocus(candidates[static_cast<std::size_t>(index)]);
  return true;
}

void CPaintManagerUI::AddTabControl(CControlUI* control) {
  if (!control) return;
  // A control already present is not added again.
  if (std::find(tabOrder_.begin(), tabOrder_.end(), control) == tabOrder_.end()) tabOrder_.push_back(control);
}

bool CPaintManagerUI::AddFocusView(CControlUI* container) {
  if (!container || std::find(focusViews_.begin(), focusViews_.end(), container) != focusViews_.end()) return false;
  focusViews_.push_back(container);
  return true;
}

bool CPaintManagerUI::RemoveFocusView(CControlUI* container) {
  auto it = std::find(focusViews_.begin(), focusViews_.end(), container);
  if (it == focusViews_.end()) return false;
  focusViews_.erase(it);
  return true;
}

// The capture flag is set even when there is no window to capture.
void CPaintManagerUI::SetCapture() {
  if (window_) ::SetCapture(window_);
  mouseCapture_ = true;
}

// The flag is cleared and capture released regardless of the window.
void CPaintManagerUI::ReleaseCapture() {
  mouseCapture_ = false;
  ::ReleaseCapture();
}

// ---------------- Timers ----------------

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  if (!control || !window_) return false;
  for (TimerEntry& timer : timers_) {
    if (timer.sender == control && timer.id == id && timer.window == window_) {
      // A live timer with the same key is not restarted, and its interval is not changed.
      if (!timer.killed) return false;
      // A killed entry is revived with its old window timer id.
      if (::SetTimer(window_, timer.windowTimerId, elapse, nullptr) == 0) return false;
      timer.killed = false;
      return true;
    }
  }
  // lastTimerId_ advances only after ::SetTimer succeeds, so a failure reuses the same id next
  // time.
  const UINT windowTimerId = (lastTimerId_ + 1) % kTimerIdWrap;
  if (::SetTimer(window_, windowTimerId, elapse, nullptr) == 0) return false;
  lastTimerId_ = windowTimerId;
  timers_.push_back(TimerEntry{control, id, window_, windowTimerId, false});
  return true;
}

// Marks the entry killed but keeps it, so SetTimer can revive it. IsWindow avoids killing timers
// on a destroyed window.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  for (TimerEntry& timer : timers_) {
    if (timer.sender == control && timer.id == id && timer.window == window_ && !timer.killed) {
      if (IsWindow(timer.window)) ::KillTimer(timer.window, timer.windowTimerId);
      timer.killed = true;
      return true;
    }
  }
  return false;
}

// Unlike KillTimer, this drops the control's entries entirely, stopping any still running.
void CPaintManagerUI::KillTimers(CControlUI* control) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [control](const TimerEntry& timer) {
                                 if (timer.sender != control) return false;
                                 if (!timer.killed && IsWindow(timer.window)) {
                                   ::KillTimer(timer.window, timer.windowTimerId);
                                 }
                                 return true;
                               }),
                timers_.end());
}

// Stops every live timer and forgets all entries.
void CPaintManagerUI::RemoveAllTimers() {
  for (const TimerEntry& timer : timers_) {
    if (!timer.killed && IsWindow(timer.window)) ::KillTimer(timer.window, timer.windowTimerId);
  }
  timers_.clear();
}

// ---------------- Notifications and filters ----------------

template <class T>
static bool AddUnique(std::vector<T*>& list, T* item) {
  // Null or duplicate items are refused, and false is returned.
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <class T>
static bool RemoveItem(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddUnique(notifiers_, notifier); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveItem(notifiers_, notifier); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddUnique(preMessageFilters_, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveItem(preMessageFilters_, filter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddUnique(messageFilters_, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveItem(messageFilters_, filter); }
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* translator) {
  return AddUnique(translators_, translator);
}
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* translator) {
  return RemoveItem(translators_, translator);
}

bool CPaintManagerUI::TranslateAccelerator(MSG* message) {
  // The copy lets translators change the list. A translator returning 0 counts as handled and ends
  // the loop with true.
  for (ITranslateAccelerator* translator : std::vector<ITranslateAccelerator*>(translators_)) {
    if (translator->TranslateAccelerator(message) == 0) return true;
  }
  return false;
}

void CPaintManagerUI::SendNotify(CControlUI* sender, std::wstring_view type, WPARAM wParam, LPARAM lParam,
                                 bool async) {
  TNotifyUI notification;
  notification.type = type;
  notification.sender = sender;
  notification.wParam = wParam;
  notification.lParam = lParam;
  SendNotify(notification, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& notification, bool async) {
  // Every notification is stamped with the last mouse point and the current tick count.
  notification.mousePoint = lastMousePoint_;
  notification.timestamp = GetTickCount();
  // The virtual window is filled in only when routing by virtual window is on and there is a
  // sender.
  if (routeByVirtualWindow_ && notification.sender) notification.virtualWindow = notification.sender->GetVirtualWnd();
  if (!async) {
    DeliverNotification(notification);
    return;
  }
  // An asynchronous notification is copied into the queue and waits for the kMsgAsyncNotify
  // message.
  asyncNotifications_.push_back(notification);
  if (!asyncPosted_ && window_) asyncPosted_ = PostMessageW(window_, kMsgAsyncNotify, 0, 0) != FALSE;
}

void CPaintManagerUI::DeliverNotification(TNotifyUI& notification) {
  // The sender's own listeners hear it before the manager's notifiers.
  if (notification.sender) notification.sender->NotifyListeners(notification);
  // A notifier may remove itself or others while it runs.
  const std::vector<INotifyUI*> notifiers = notifiers_;
  for (INotifyUI* notifier : notifiers) {
    // A notifier removed during this loop is skipped rather than called.
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) continue;
    notifier->Notify(notification);
  }
}

// Queued controls are deleted before any queued notification is delivered.
void CPaintManagerUI::DeliverAsyncQueue() {
  std::vector<CControlUI*> cleanup;
  cleanup.swap(delayedCleanup_);
  for (CControlUI* control : cleanup) delete control;
  // The flag is reset before delivery, so a notification queued during delivery posts a new
  // message but is also delivered by this same loop.
  asyncPosted_ = false;
  while (!asyncNotifications_.empty()) {
    // The front is moved out and popped before delivery, so handlers may queue more notifications.
    TNotifyUI notification = std::move(asyncNotifications_.front());
    asyncNotifications_.pop_front();
    DeliverNotification(notification);
  }
}

}  // namespace DuiLib
