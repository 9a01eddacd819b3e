/*
 * Implements the base control that every other control builds on. Setters store values unscaled:
 * paint attributes only repaint the control through Invalidate, while geometry attributes ask for
 * a relayout through NeedParentUpdate, and getters scale on read through the manager once one is
 * attached. SetPos clamps the rect, can centre it in the parent, runs the size listeners and
 * repaints the old and new areas clipped by the ancestors. Input goes from Event through the event
 * listeners to HandleEvent, which either sends a manager notification or passes the event to the
 * parent's Event. Paint clips to the item rect and runs the layers in a fixed order, then the
 * paint listeners.
 */
#include "ui/control.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>

#include "ui/base/attribute_table.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager.h"
#include "ui/render.h"
#include "ui/base/value_parse.h"
#include "ui/window_access.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

// Only a control attached to a manager hands itself to ReapObjects when destroyed.
CControlUI::~CControlUI() {
  if (manager_) manager_->ReapObjects(this);
}

std::wstring CControlUI::GetName() const { return name_; }
// Setting an equal name returns early, so the manager's name map is only touched on a real change.
void CControlUI::SetName(std::wstring_view name) {
  if (name_ == name) return;
  name_ = name;
  if (manager_) manager_->AddNameMapEntry(this);
}
std::wstring_view CControlUI::GetClassName() const { return L"ControlUI"; }
void* CControlUI::FindInterface(std::wstring_view name) { return name == L"Control" ? this : nullptr; }
UINT CControlUI::GetControlFlags() const { return 0; }
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }
CPaintManagerUI* CControlUI::GetManager() const { return manager_; }
// Init runs only when `init` is true and a parent is given, so attaching a root control with no
// parent never initialises it here.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  if (init && parent_) Init();
}
CControlUI* CControlUI::GetParent() const { return parent_; }

std::wstring CControlUI::GetText() const { return text_; }
// Text changes repaint but do not ask for a relayout.
void CControlUI::SetText(std::wstring_view text) {
  if (text_ == text) return;
  text_ = text;
  Invalidate();
}

// Unattached controls return the stored value unchanged; attached ones go through the manager's
// Scale.
int CControlUI::ScaleValue(int value) const { return manager_ ? manager_->Scale(value) : value; }

void CControlUI::SetBkColor(DWORD color) {
  if (bkColor_ == color) return;
  bkColor_ = color;
  Invalidate();
}
void CControlUI::SetBkColor2(DWORD color) {
  if (bkColor2_ == color) return;
  bkColor2_ = color;
  Invalidate();
}
void CControlUI::SetBkColor3(DWORD color) {
  if (bkColor3_ == color) return;
  bkColor3_ = color;
  Invalidate();
}
void CControlUI::SetForeColor(DWORD color) {
  if (foreColor_ == color) return;
  foreColor_ = color;
  Invalidate();
}
// There is no equality check, so every call repaints. In PaintBkColor only "hor" gives a
// horizontal gradient; any other value, empty included, gives a vertical one.
void CControlUI::SetGradient(std::wstring_view direction) {
  gradient_ = direction;
  Invalidate();
}
void CControlUI::SetBkRound(SIZE radius) {
  bkRound_ = radius;
  Invalidate();
}
void CControlUI::SetBkImage(std::wstring_view descriptor) {
  if (bkImage_ == descriptor) return;
  bkImage_ = descriptor;
  Invalidate();
}
void CControlUI::SetForeImage(std::wstring_view descriptor) {
  if (foreImage_ == descriptor) return;
  foreImage_ = descriptor;
  Invalidate();
}
void CControlUI::SetBorderColor(DWORD color) {
  borderColor_ = color;
  Invalidate();
}
void CControlUI::SetFocusBorderColor(DWORD color) {
  focusBorderColor_ = color;
  Invalidate();
}
void CControlUI::SetColorHSL(bool hsl) {
  colorHsl_ = hsl;
  Invalidate();
}
void CControlUI::SetBorderSize(RECT sizes) {
  borderSize_ = sizes;
  Invalidate();
}
// Sets all four sides to the same width.
void CControlUI::SetBorderSize(int size) { SetBorderSize(RECT{size, size, size, size}); }
void CControlUI::SetLeftBorderSize(int size) {
  borderSize_.left = size;
  Invalidate();
}
void CControlUI::SetTopBorderSize(int size) {
  borderSize_.top = size;
  Invalidate();
}
void CControlUI::SetRightBorderSize(int size) {
  borderSize_.right = size;
  Invalidate();
}
void CControlUI::SetBottomBorderSize(int size) {
  borderSize_.bottom = size;
  Invalidate();
}
void CControlUI::SetBorderStyle(int style) {
  borderStyle_ = style;
  Invalidate();
}
void CControlUI::SetBorderRound(SIZE radius) {
  borderRound_ = radius;
  Invalidate();
}

bool CControlUI::DrawImage(HDC dc, std::wstring_view drawText, std::wstring_view modifyText) {
  return DrawImageString(dc, manager_, itemRect_, paintRect_, drawText, modifyText);
}

const RECT& CControlUI::GetPos() const { return itemRect_; }
// Subtracts the parent's top-left corner, e.g. item {110,20,160,40} inside parent {100,10,...}
// gives {10,10,60,30}. A root control returns its own rect.
RECT CControlUI::GetRelativePos() const {
  if (!parent_) return itemRect_;
  const RECT& p = parent_->GetPos();
  return RECT{itemRect_.left - p.left, itemRect_.top - p.top, itemRect_.right - p.left, itemRect_.bottom - p.top};
}
RECT CControlUI::GetClientPos() const { return itemRect_; }

// An inverted rect collapses to zero size instead of going negative, e.g. {50,0,40,10} becomes
// {50,0,50,10}.
void CControlUI::SetPos(RECT rect, bool invalidate) {
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  const RECT old = itemRect_;
  itemRect_ = rect;
  // Centring applies only to attached, non-floating children. It moves the rect along the centred
  // axis while keeping the requested width or height.
  if (manager_ && !float_ && parent_) {
    const RECT& p = parent_->GetPos();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (horzCenter_) {
      itemRect_.left = CenteredStart(p.left, p.right - p.left, width);
      itemRect_.right = itemRect_.left + width;
    }
    if (vertCenter_) {
      itemRect_.top = CenteredStart(p.top, p.bottom - p.top, height);
      itemRect_.bottom = itemRect_.top + height;
    }
  }
  // The flag stops re-entry when a size listener calls SetPos on this control: the nested call
  // still stores the rect but skips the listeners.
  if (!inSizeListeners_) {
    inSizeListeners_ = true;
    for (const ControlListener& listener : sizeListeners_) listener(this);
    inSizeListeners_ = false;
  }
  // The layout has now been applied, so the pending-update mark is cleared.
  updateNeeded_ = false;
  // Repaints the union of the old and new rects, so both the vacated and the new area are redrawn.
  // For old {0,0,10,10} and new {20,0,30,10} that is {0,0,30,10}. Each ancestor's rect clips the
  // area, and an empty intersection at any level skips the invalidation.
  if (invalidate && IsVisible() && manager_) {
    RECT area{};
    UnionRect(&area, &old, &itemRect_);
    for (CControlUI* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
      if (!IntersectRect(&area, &area, &ancestor->GetPos())) return;
    }
    manager_->Invalidate(area);
  }
}

// Shifts the current rect and routes it through SetPos, so clamping, centring and listeners all
// apply.
void CControlUI::Move(SIZE offset, bool invalidate) {
  RECT r = itemRect_;
  OffsetRect(&r, offset.cx, offset.cy);
  SetPos(r, invalidate);
}

int CControlUI::GetWidth() const { return itemRect_.right - itemRect_.left; }
int CControlUI::GetHeight() const { return itemRect_.bottom - itemRect_.top; }
int CControlUI::GetX() const { return itemRect_.left; }
int CControlUI::GetY() const { return itemRect_.top; }

// Padding is scaled only while DPI padding is on and a manager is attached.
RECT CControlUI::GetPadding() const {
  if (dpiPadding_ && manager_) return manager_->ScaleRect(padding_);
  return padding_;
}
void CControlUI::SetPadding(RECT padding) {
  padding_ = padding;
  NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return SIZE{ScaleValue(fixedXY_.cx), ScaleValue(fixedXY_.cy)}; }
void CControlUI::SetFixedXY(SIZE xy) {
  fixedXY_ = xy;
  NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return ScaleValue(fixedSize_.cx); }
// Negative widths are ignored. Unlike the min/max setters there is no equality check, so repeating
// a value still asks for a relayout.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  fixedSize_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return ScaleValue(fixedSize_.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  fixedSize_.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return ScaleValue(minSize_.cx); }
// Equal or negative values return early, so no relayout is requested for them.
void CControlUI::SetMinWidth(int cx) {
  if (minSize_.cx == cx || cx < 0) return;
  minSize_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return ScaleValue(maxSize_.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (maxSize_.cx == cx || cx < 0) return;
  maxSize_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return ScaleValue(minSize_.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (minSize_.cy == cy || cy < 0) return;
  minSize_.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return ScaleValue(maxSize_.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (maxSize_.cy == cy || cy < 0) return;
  maxSize_.cy = cy;
  NeedParentUpdate();
}
FloatPercent CControlUI::GetFloatPercent() const { return floatPercent_; }
void CControlUI::SetFloatPercent(FloatPercent percent) {
  floatPercent_ = percent;
  NeedParentUpdate();
}
void CControlUI::SetFloatAlign(UINT align) {
  floatAlign_ = align;
  NeedParentUpdate();
}
UINT CControlUI::GetFloatAlign() const { return floatAlign_; }
bool CControlUI::IsDPIPadding() const { return dpiPadding_; }
void CControlUI::SetDPIPadding(bool on) {
  dpiPadding_ = on;
  NeedParentUpdate();
}
void CControlUI::SetDPITextPadding(bool on) {
  dpiTextPadding_ = on;
  Invalidate();
}
bool CControlUI::IsDPITextPadding() const { return dpiTextPadding_; }
bool CControlUI::IsResponseMouseEnterLeave() const { return respondMouseEnterLeave_; }
void CControlUI::SetResponseMouseEnterLeave(bool on) { respondMouseEnterLeave_ = on; }
// The resource manager's named images and colours are not part of this
// framework: no list entry can be resolved.
void CControlUI::SwitchRes(int) {}

std::wstring CControlUI::GetToolTip() const { return tooltip_; }
// Each "<n>" becomes "\r\n", e.g. "a<n>b" becomes "a\r\nb". The next search starts at `at + 2`,
// just past the two inserted characters. Tooltip changes neither repaint nor relayout.
void CControlUI::SetToolTip(std::wstring_view text) {
  std::wstring value(text);
  for (std::size_t at = value.find(L"<n>"); at != std::wstring::npos; at = value.find(L"<n>", at + 2)) {
    value.replace(at, 3, L"\r\n");
  }
  tooltip_ = value;
}
void CControlUI::SetToolTipWidth(int width) { tooltipWidth_ = width; }
// Scaled on read; the stored default is 300.
int CControlUI::GetToolTipWidth() const { return ScaleValue(tooltipWidth_); }
WORD CControlUI::GetCursor() const { return cursor_; }
void CControlUI::SetCursor(WORD cursor) { cursor_ = cursor; }
wchar_t CControlUI::GetShortcut() const { return shortcut_; }
void CControlUI::SetShortcut(wchar_t ch) { shortcut_ = ch; }
bool CControlUI::IsContextMenuUsed() const { return menuUsed_; }
void CControlUI::SetContextMenuUsed(bool used) { menuUsed_ = used; }
std::wstring CControlUI::GetUserData() const { return userData_; }
void CControlUI::SetUserData(std::wstring_view text) { userData_ = text; }
UINT_PTR CControlUI::GetTag() const { return tag_; }
void CControlUI::SetTag(UINT_PTR tag) { tag_ = tag; }

bool CControlUI::IsVisible() const { return visible_ && internVisible_; }
// Visibility also depends on internVisible_, so the effective state is taken before the change.
// Toggling visible_ on an internally hidden control changes nothing visible and asks for no
// relayout. A control that becomes hidden while focused drops the manager's focus.
void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  const bool wasVisible = IsVisible();
  visible_ = visible;
  if (!IsVisible() && manager_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
  if (IsVisible() != wasVisible) NeedParentUpdate();
}
// Only drops focus when hiding; it neither repaints nor asks for a relayout.
void CControlUI::SetInternVisible(bool visible) {
  internVisible_ = visible;
  if (!visible && manager_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
}
bool CControlUI::IsEnabled() const { return enabled_; }
// Repaints and reports the state change to accessibility only when the value actually changes.
void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
  AccessibleStateChanged(this);
}
bool CControlUI::IsMouseEnabled() const { return mouseEnabled_; }
void CControlUI::SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
bool CControlUI::IsKeyboardEnabled() const { return keyboardEnabled_; }
void CControlUI::SetKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
bool CControlUI::IsFocused() const { return focused_; }
void CControlUI::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}
bool CControlUI::IsFloat() const { return float_; }
void CControlUI::SetFloat(bool floating) {
  if (float_ == floating) return;
  float_ = floating;
  NeedParentUpdate();
}
// The point is ignored here; only the stored flag is returned.
bool CControlUI::IsDynamic(POINT) const { return dynamic_; }
void CControlUI::SetDynamic(bool dynamic) { dynamic_ = dynamic; }

// Walks up the parents until one has a non-empty name; the result is empty when none does.
std::wstring CControlUI::GetVirtualWnd() const {
  if (!virtualWnd_.empty()) return virtualWnd_;
  return parent_ ? parent_->GetVirtualWnd() : std::wstring();
}
void CControlUI::SetVirtualWnd(std::wstring_view name) { virtualWnd_ = name; }

// Empty names are ignored, and an existing name is overwritten.
void CControlUI::AddCustomAttribute(std::wstring_view name, std::wstring_view value) {
  if (name.empty()) return;
  customAttributes_.insert_or_assign(std::wstring(name), std::wstring(value));
}
// The transparent comparator lets the view be looked up without building a string. A missing name
// returns an empty string, which cannot be told apart from an empty value.
std::wstring CControlUI::GetCustomAttribute(std::wstring_view name) const {
  auto it = customAttributes_.find(name);
  return it == customAttributes_.end() ? std::wstring() : it->second;
}
bool CControlUI::RemoveCustomAttribute(std::wstring_view name) {
  auto it = customAttributes_.find(name);
  if (it == customAttributes_.end()) return false;
  customAttributes_.erase(it);
  return true;
}

// Each requested flag filters this control out before `proc` runs. With UIFIND_HITTEST, `data`
// must point to a POINT in the same coordinates as the item rect.
CControlUI* CControlUI::FindControl(FindControlProc proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) && (!mouseEnabled_ || !PtInRect(&itemRect_, *static_cast<POINT*>(data)))) {
    return nullptr;
  }
  return proc(this, data);
}

// Hidden or unattached controls do nothing. The item rect is clipped by every ancestor, and a
// control clipped away entirely invalidates nothing.
void CControlUI::Invalidate() {
  if (!IsVisible() || !manager_) return;
  RECT area = itemRect_;
  for (CControlUI* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
    if (!IntersectRect(&area, &area, &ancestor->GetPos())) return;
  }
  manager_->Invalidate(area);
}

// Hidden controls are not even marked; visible ones are marked, repainted, and the manager is told
// a layout is pending.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  updateNeeded_ = true;
  Invalidate();
  if (manager_) manager_->NeedUpdate();
}

// A child makes its parent relayout and repaint, since its size affects the parent's arrangement;
// a root control marks itself. The manager is told in both cases.
void CControlUI::NeedParentUpdate() {
  if (parent_) {
    parent_->NeedUpdate();
    parent_->Invalidate();
  } else {
    NeedUpdate();
  }
  if (manager_) manager_->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD color) const { return color; }

// DoInit runs first so subclass setup is done before the tab stop is registered and the init
// listeners run.
void CControlUI::Init() {
  DoInit();
  RegisterTabStop();
  for (const ControlListener& listener : initListeners_) listener(this);
}
void CControlUI::DoInit() {}
// Tab support must be switched on before Init for the control to join the manager's tab order.
void CControlUI::RegisterTabStop() {
  if (tabSupport_ && manager_) manager_->AddTabControl(this);
}

// Listeners run in the order they were added. The first one that answers false stops the remaining
// listeners and HandleEvent.
void CControlUI::Event(TEventUI& event) {
  for (const EventListener& listener : eventListeners_) {
    if (!listener(event)) return;
  }
  HandleEvent(event);
}

// Cases that return consume the event. Cases that break are passed to the parent's Event, so the
// parent's listeners see them too.
void CControlUI::HandleEvent(TEventUI& event) {
  auto toParent = [&] {
    if (parent_) parent_->Event(event);
  };
  auto notify = [&](const wchar_t* type, WPARAM wParam, LPARAM lParam) {
    if (manager_) manager_->SendNotify(this, type, wParam, lParam);
  };
  switch (event.type) {
    // A zero cursor falls back to 32512, the same value cursor_ starts with.
    case UIEVENT_SETCURSOR:
      ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor_ != 0 ? cursor_ : 32512)));
      return;
    case UIEVENT_SETFOCUS:
      focused_ = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      focused_ = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      notify(L"timer", event.wParam, event.lParam);
      return;
    // Consumed as a "menu" notification only when the context menu is in use; otherwise it goes to
    // the parent.
    case UIEVENT_CONTEXTMENU:
      if (menuUsed_) {
        notify(L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    // Consumed only when the control is enabled and responds to enter/leave. The leave
    // notification carries zero parameters.
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled() && respondMouseEnterLeave_) {
        Invalidate();
        if (event.type == UIEVENT_MOUSEENTER) {
          notify(L"mouseenter", event.wParam, event.lParam);
        } else {
          notify(L"mouseleave", 0, 0);
        }
        return;
      }
      break;
    // Hover, move and wheel send a notification and are still passed to the parent.
    case UIEVENT_MOUSEHOVER:
      notify(L"mousehover", 0, 0);
      break;
    case UIEVENT_MOUSEMOVE:
      notify(L"mousemove", 0, 0);
      break;
    case UIEVENT_SCROLLWHEEL:
      notify(L"mousewheel", event.wParam, event.lParam);
      break;
    // Key events pass `event.key` as the notification's wParam and are always consumed.
    case UIEVENT_CHAR:
      notify(L"char", event.key, event.lParam);
      return;
    case UIEVENT_KEYDOWN:
      notify(L"keydown", event.key, event.lParam);
      return;
    // Drag events reach the parent unless drag (or drag-move) is enabled on this control.
    case UIEVENT_BEGINDRAG:
      if (dragEnabled_) {
        notify(L"begindrag", event.wParam, event.lParam);
        return;
      }
      break;
    case UIEVENT_DRAGMOVEBEGIN:
    case UIEVENT_DRAGMOVING:
    case UIEVENT_DRAGMOVEEND:
      if (dragMoveEnabled_) {
        NotifyDragMove(event);
        return;
      }
      break;
    default:
      break;
  }
  toParent();
}

// Defaults to "dragmoving". Begin and end also set or clear dragMoving_, which IsDragMoving
// reports.
void CControlUI::NotifyDragMove(const TEventUI& event) {
  const wchar_t* type = L"dragmoving";
  if (event.type == UIEVENT_DRAGMOVEBEGIN) {
    dragMoving_ = true;
    type = L"dragmovebegin";
  } else if (event.type == UIEVENT_DRAGMOVEEND) {
    dragMoving_ = false;
    type = L"dragmoveend";
  }
  if (manager_) manager_->SendNotify(this, type, event.wParam, event.lParam);
}

// The available size is ignored; the result is the scaled fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return SIZE{GetFixedWidth(), GetFixedHeight()}; }

// Reaching `stop` returns false so callers end painting there. No overlap with the item rect
// returns true, so painting of siblings continues. The intersection is kept in paintRect_ for the
// layer methods, and paint listeners run only after DoPaint returned true.
bool CControlUI::Paint(HDC dc, const RECT& paintRect, CControlUI* stop) {
  if (stop == this) return false;
  if (!IntersectRect(&paintRect_, &paintRect, &itemRect_)) return true;
  if (!DoPaint(dc, paintRect_, stop)) return false;
  for (const ControlListener& listener : paintListeners_) listener(this);
  return true;
}

// The round clip lives until DoPaint returns, so every layer is clipped to the rounded border.
// Layers run from background to border, so the border is drawn on top.
bool CControlUI::DoPaint(HDC dc, const RECT&, CControlUI*) {
  const SIZE round{ScaleValue(borderRound_.cx), ScaleValue(borderRound_.cy)};
  CRenderClip clip;
  if (round.cx > 0 || round.cy > 0) CRenderClip::GenerateRoundClip(dc, paintRect_, itemRect_, round.cx, round.cy, clip);
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintStatusImage(dc);
  PaintForeColor(dc);
  PaintForeImage(dc);
  PaintText(dc);
  PaintBorder(dc);
  return true;
}

// A zero colour means no background. With three colours the item rect is split at its midpoint
// into two gradients, e.g. top 0 and bottom 100 give halves 0–50 and 50–100. Two colours give one
// gradient over the whole rect. A single colour fills only the part inside the paint area.
void CControlUI::PaintBkColor(HDC dc) {
  if (bkColor_ == 0) return;
  CRenderClip roundClip;
  const SIZE round{ScaleValue(bkRound_.cx), ScaleValue(bkRound_.cy)};
  if (round.cx > 0 || round.cy > 0) {
    CRenderClip::GenerateRoundClip(dc, paintRect_, itemRect_, round.cx, round.cy, roundClip);
  }
  const bool vertical = gradient_ != L"hor";
  if (bkColor2_ != 0) {
    if (bkColor3_ != 0) {
      RECT first = itemRect_;
      RECT second = itemRect_;
      if (vertical) {
        first.bottom = second.top = (itemRect_.top + itemRect_.bottom) / 2;
      } else {
        first.right = second.left = (itemRect_.left + itemRect_.right) / 2;
      }
      CRenderEngine::DrawGradient(dc, first, GetAdjustColor(bkColor_), GetAdjustColor(bkColor2_), vertical, 8);
      CRenderEngine::DrawGradient(dc, second, GetAdjustColor(bkColor2_), GetAdjustColor(bkColor3_), vertical, 8);
    } else {
      CRenderEngine::DrawGradient(dc, itemRect_, GetAdjustColor(bkColor_), GetAdjustColor(bkColor2_), vertical, 16);
    }
    return;
  }
  RECT area{};
  if (IntersectRect(&area, &paintRect_, &itemRect_)) CRenderEngine::DrawColor(dc, area, GetAdjustColor(bkColor_));
}

void CControlUI::PaintBkImage(HDC dc) {
  if (!bkImage_.empty()) DrawImage(dc, bkImage_);
}
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintForeColor(HDC dc) {
  if (foreColor_ == 0) return;
  RECT area{};
  if (IntersectRect(&area, &paintRect_, &itemRect_)) CRenderEngine::DrawColor(dc, area, GetAdjustColor(foreColor_));
}
void CControlUI::PaintForeImage(HDC dc) {
  if (!foreImage_.empty()) DrawImage(dc, foreImage_);
}
void CControlUI::PaintText(HDC) {}

// The focus colour replaces the border colour only while focused and non-zero.
void CControlUI::PaintBorder(HDC dc) {
  const DWORD color = (focused_ && focusBorderColor_ != 0) ? focusBorderColor_ : borderColor_;
  if (color == 0) return;
  const RECT sizes{ScaleValue(borderSize_.left), ScaleValue(borderSize_.top), ScaleValue(borderSize_.right),
                   ScaleValue(borderSize_.bottom)};
  const SIZE round{ScaleValue(borderRound_.cx), ScaleValue(borderRound_.cy)};
  if (sizes.left <= 0 && sizes.top <= 0 && sizes.right <= 0 && sizes.bottom <= 0) return;
  // With a rounded border, one stroke is drawn with the left width as the pen size; the other
  // sides' widths are not used.
  if ((round.cx > 0 || round.cy > 0) && sizes.left > 0) {
    CRenderEngine::DrawRoundRect(dc, itemRect_, round.cx, round.cy, sizes.left, GetAdjustColor(color), borderStyle_);
    return;
  }
  // Each side is a filled strip inside the item rect, e.g. left width 2 on {0,0,100,50} fills
  // {0,0,2,50}.
  const RECT& r = itemRect_;
  const DWORD c = GetAdjustColor(color);
  if (sizes.left > 0) CRenderEngine::DrawColor(dc, RECT{r.left, r.top, r.left + sizes.left, r.bottom}, c);
  if (sizes.top > 0) CRenderEngine::DrawColor(dc, RECT{r.left, r.top, r.right, r.top + sizes.top}, c);
  if (sizes.right > 0) CRenderEngine::DrawColor(dc, RECT{r.right - sizes.right, r.top, r.right, r.bottom}, c);
  if (sizes.bottom > 0) CRenderEngine::DrawColor(dc, RECT{r.left, r.bottom - sizes.bottom, r.right, r.bottom}, c);
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

// Returns false without a manager.
bool CControlUI::SetTimer(UINT id, UINT elapse) { return manager_ && manager_->SetTimer(this, id, elapse); }
void CControlUI::KillTimer(UINT id) {
  if (manager_) manager_->KillTimer(this, id);
}

// Listener results are ignored, so every listener runs.
void CControlUI::NotifyListeners(TNotifyUI& notification) {
  for (const NotifyListener& listener : notifyListeners_) listener(notification);
}

}  // namespace DuiLib
