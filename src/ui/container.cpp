/*
 * Holds child controls in an ordered list, handles their lifetime, passes visibility and the paint
 * manager down to them, and finds, paints and lays them out inside the content rect (the item rect
 * minus the inset). Children are deleted on removal only when autoDestroy_ is set, either at once
 * or through the manager's delayed cleanup. Horizontal and vertical layouts place floating
 * children by themselves and send the other visible children to LayoutHorizontal or LayoutVertical
 * through LayOutLine. The tab layout keeps one child visible at currentIndex_, hides the rest, and
 * reports changes with a "tabselect" notification. Markup attributes are looked up in a per-class
 * table first, then passed to the base class.
 */
#include "ui/container.h"

#include <algorithm>

#include "ui/paint_manager.h"
#include "ui/render.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

// Moves each edge inward by the matching inset side, e.g. r {0,0,100,50} with inset {5,2,5,2}
// gives {5,2,95,48}; nothing checks that the result keeps a positive size.
RECT Deflate(const RECT& r, const RECT& inset) {
  return RECT{r.left + inset.left, r.top + inset.top, r.right - inset.right, r.bottom - inset.bottom};
}

// Turns vertical child alignment into the cross-axis alignment of a horizontal line; Top and any
// other value become Start.
CrossAlign CrossAlignOf(ChildVAlign align) {
  switch (align) {
    case ChildVAlign::VCenter:
      return CrossAlign::Center;
    case ChildVAlign::Bottom:
      return CrossAlign::End;
    default:
      return CrossAlign::Start;
  }
}

// Same mapping for horizontal child alignment, which is the cross axis of a vertical layout; Left
// and anything else become Start.
CrossAlign CrossAlignOf(ChildAlign align) {
  switch (align) {
    case ChildAlign::Center:
      return CrossAlign::Center;
    case ChildAlign::Right:
      return CrossAlign::End;
    default:
      return CrossAlign::Start;
  }
}

// Matching is exact and case-sensitive, and an unknown word keeps the current alignment instead of
// resetting it.
ChildAlign ParseChildAlign(std::wstring_view v, ChildAlign current) {
  if (v == L"left") return ChildAlign::Left;
  if (v == L"center") return ChildAlign::Center;
  if (v == L"right") return ChildAlign::Right;
  return current;
}

ChildVAlign ParseChildVAlign(std::wstring_view v, ChildVAlign current) {
  if (v == L"top") return ChildVAlign::Top;
  if (v == L"vcenter") return ChildVAlign::VCenter;
  if (v == L"bottom") return ChildVAlign::Bottom;
  return current;
}

// One number sets both paddings, two set horizontal and vertical.
void ApplyChildPadding(CContainerUI& c, std::wstring_view v) {
  // An empty or unparsable list sets both paddings to 0; a single number 6 gives 6 and 6, and two
  // numbers 8 and 4 give horizontal 8 and vertical 4.
  const std::vector<int> numbers = ParseIntList(v);
  const int horizontal = numbers.empty() ? 0 : numbers[0];
  c.SetChildPadding(horizontal);
  c.SetChildVPadding(numbers.size() >= 2 ? numbers[1] : horizontal);
}

// Attribute names are compared exactly as written here, so mixed-case names such as DPIInset must
// appear in markup with that casing.
constexpr AttributeSetter<CContainerUI> kContainerAttributes[] = {
    {L"inset", [](CContainerUI& c, std::wstring_view v) {
       // The inset is stored unscaled; DPI scaling happens later in GetInset when DPIInset is on.
       const IntRect r = ParseRect(v);
       c.SetInset(RECT{r.left, r.top, r.right, r.bottom});
     }},
    {L"mousechild", [](CContainerUI& c, std::wstring_view v) { c.SetMouseChildEnabled(ParseBool(v)); }},
    // Scroll bars are not built; their attributes are accepted and ignored.
    {L"vscrollbar", [](CContainerUI&, std::wstring_view) {}},
    {L"hscrollbar", [](CContainerUI&, std::wstring_view) {}},
    {L"vscrollbarstyle", [](CContainerUI&, std::wstring_view) {}},
    {L"hscrollbarstyle", [](CContainerUI&, std::wstring_view) {}},
    {L"scrollbardynamicshow", [](CContainerUI&, std::wstring_view) {}},
    {L"childpadding", ApplyChildPadding},
    {L"childalign", [](CContainerUI& c, std::wstring_view v) { c.SetChildAlign(ParseChildAlign(v, c.GetChildAlign())); }},
    {L"childvalign", [](CContainerUI& c, std::wstring_view v) { c.SetChildVAlign(ParseChildVAlign(v, c.GetChildVAlign())); }},
    {L"scrollstepsize", [](CContainerUI& c, std::wstring_view v) { c.SetScrollStepSize(ParseInt(v)); }},
    {L"selrangeimage", [](CContainerUI&, std::wstring_view) {}},
    {L"SelRangeImageSwitchRes", [](CContainerUI&, std::wstring_view) {}},
    {L"DPIInset", [](CContainerUI& c, std::wstring_view v) { c.SetDPIInset(ParseBool(v)); c.NeedUpdate(); }},
    {L"DpiChildPadding", [](CContainerUI& c, std::wstring_view v) { c.SetDpiChildPadding(ParseBool(v)); c.NeedUpdate(); }},
};

// Horizontal layouts look here before the container table, so these names are handled only by
// horizontal layouts.
constexpr AttributeSetter<CHorizontalLayoutUI> kHorizontalAttributes[] = {
    {L"sepwidth", [](CHorizontalLayoutUI& c, std::wstring_view v) { c.SetSepWidth(ParseInt(v)); }},
    {L"sepimm", [](CHorizontalLayoutUI& c, std::wstring_view v) { c.SetSepImmMode(ParseBool(v)); }},
    {L"autocalcwidth", [](CHorizontalLayoutUI& c, std::wstring_view v) { c.SetAutoCalcWidth(ParseBool(v)); }},
    {L"ExpandBalance", [](CHorizontalLayoutUI& c, std::wstring_view v) { c.SetExpandBalance(ParseBool(v)); }},
};

constexpr AttributeSetter<CVerticalLayoutUI> kVerticalAttributes[] = {
    {L"sepheight", [](CVerticalLayoutUI& c, std::wstring_view v) { c.SetSepHeight(ParseInt(v)); }},
    {L"sepimm", [](CVerticalLayoutUI& c, std::wstring_view v) { c.SetSepImmMode(ParseBool(v)); }},
    {L"autocalcheight", [](CVerticalLayoutUI& c, std::wstring_view v) { c.SetAutoCalcHeight(ParseBool(v)); }},
};

// Selecting with triggerEvent true also focuses the page and sends tabselect; if no children exist
// yet, SelectItem rejects the index and the attribute has no effect.
constexpr AttributeSetter<CTabLayoutUI> kTabAttributes[] = {
    {L"selectedid", [](CTabLayoutUI& c, std::wstring_view v) { c.SelectItem(ParseInt(v), true); }},
};

}  // namespace

// ---- CContainerUI ----

CContainerUI::CContainerUI() = default;

// With autoDestroy_ off, the pointers are just dropped and the caller keeps ownership;
// delayedDestroy_ is not checked here, so owned children are always deleted at once.
CContainerUI::~CContainerUI() {
  // The children go first, while this container still answers for them.
  std::vector<CControlUI*> items;
  items.swap(items_);
  if (autoDestroy_) {
    for (CControlUI* item : items) delete item;
  }
}

std::wstring_view CContainerUI::GetClassName() const { return L"ContainerUI"; }

// "IContainer" yields the pointer converted to the IContainerUI base, so callers must cast it back
// to that type and not to CContainerUI.
void* CContainerUI::FindInterface(std::wstring_view name) {
  if (name == L"IContainer") return static_cast<IContainerUI*>(this);
  if (name == L"Container") return static_cast<CContainerUI*>(this);
  return CControlUI::FindInterface(name);
}

// Negative or past-the-end indices give nullptr, which RemoveAt, SetFloatPos and the tab SetPos
// rely on as their bounds check.
CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

// Linear search that returns the first match; a control not in the list, null included, gives -1.
int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The target index is the final position after removal and must be below the current count, e.g.
// [A,B,C] with SetItemIndex(A,2) becomes [B,C,A].
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int current = GetItemIndex(control);
  if (current < 0 || index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + current);
  items_.insert(items_.begin() + index, control);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(items_.size()); }

// The manager sets up the child with this container as parent before it joins items_, and the
// child's inherited visibility then follows this container's.
bool CContainerUI::Add(CControlUI* control) {
  if (!control) return false;
  if (manager_) manager_->InitControls(control, this);
  if (IsVisible()) NeedUpdate();
  items_.push_back(control);
  control->SetInternVisible(IsVisible());
  return true;
}

// An index equal to the count is allowed and appends at the end.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!control || index < 0 || index > static_cast<int>(items_.size())) return false;
  if (manager_) manager_->InitControls(control, this);
  if (IsVisible()) NeedUpdate();
  items_.insert(items_.begin() + index, control);
  control->SetInternVisible(IsVisible());
  return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(index, doNotDestroy);
}

// The entry is erased before any deletion, so items_ never holds a freed pointer; doNotDestroy or
// autoDestroy_ off leaves the control to the caller.
bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  items_.erase(items_.begin() + index);
  NeedUpdate();
  if (!doNotDestroy && autoDestroy_) {
    if (delayedDestroy_ && manager_) {
      manager_->AddDelayedCleanup(control);
    } else {
      delete control;
    }
  }
  return true;
}

// Swapping first empties the container before any child is destroyed, and the layout is marked
// dirty once after the loop.
void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  items.swap(items_);
  for (CControlUI* control : items) {
    if (!autoDestroy_) continue;
    if (delayedDestroy_ && manager_) {
      manager_->AddDelayedCleanup(control);
    } else {
      delete control;
    }
  }
  NeedUpdate();
}

// The setters store raw values, so with dpiInset_ and a manager, the inset is scaled every time it
// is read and follows the current scale.
RECT CContainerUI::GetInset() const {
  if (dpiInset_ && manager_) return manager_->ScaleRect(inset_);
  return inset_;
}
void CContainerUI::SetInset(RECT inset) {
  inset_ = inset;
  NeedUpdate();
}
// Child paddings scale the same way when dpiChildPadding_ is on and a manager is attached.
int CContainerUI::GetChildPadding() const {
  return dpiChildPadding_ && manager_ ? manager_->Scale(childPadding_) : childPadding_;
}
void CContainerUI::SetChildPadding(int padding) {
  childPadding_ = padding;
  NeedUpdate();
}
int CContainerUI::GetChildVPadding() const {
  return dpiChildPadding_ && manager_ ? manager_->Scale(childVPadding_) : childVPadding_;
}
void CContainerUI::SetChildVPadding(int padding) {
  childVPadding_ = padding;
  NeedUpdate();
}
ChildAlign CContainerUI::GetChildAlign() const { return childAlign_; }
void CContainerUI::SetChildAlign(ChildAlign align) {
  childAlign_ = align;
  NeedUpdate();
}
ChildVAlign CContainerUI::GetChildVAlign() const { return childVAlign_; }
void CContainerUI::SetChildVAlign(ChildVAlign align) {
  childVAlign_ = align;
  NeedUpdate();
}
bool CContainerUI::IsMouseChildEnabled() const { return mouseChildEnabled_; }
// Only the flag changes; FindControl reads it when hit testing.
void CContainerUI::SetMouseChildEnabled(bool enabled) { mouseChildEnabled_ = enabled; }

// The inset comes from GetInset, so a DPI-scaled inset shrinks the content rect by the scaled
// amounts.
RECT CContainerUI::GetContentRect() const { return Deflate(itemRect_, GetInset()); }

// An unchanged value returns early, and children receive IsVisible() after the change instead of
// the raw argument.
void CContainerUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  CControlUI::SetVisible(visible);
  for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

// Each child is given this container's resulting IsVisible(), so hiding an ancestor hides the
// whole subtree.
void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (items_.empty()) return;
  for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

// An unchanged value skips the base call entirely.
void CContainerUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  CControlUI::SetEnabled(enabled);
}

void CContainerUI::SetMouseEnabled(bool enabled) { CControlUI::SetMouseEnabled(enabled); }

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children before their container, in document order.
  for (CControlUI* item : items_) item->SetManager(manager, this, init);
  // Each child gets this container as its parent, while this container keeps the parent it was
  // given.
  CControlUI::SetManager(manager, parent, init);
}

// The visibility and enabled filters cut off the whole subtree; with hit testing, a point outside
// itemRect_ ends the search before any child is asked.
CControlUI* CContainerUI::FindControl(FindControlProc proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if (flags & UIFIND_HITTEST) {
    const POINT point = *static_cast<POINT*>(data);
    if (!PtInRect(&itemRect_, point)) return nullptr;
    if (!mouseChildEnabled_) {
      // The whole subtree answers as this container.
      return mouseEnabled_ ? proc(this, data) : nullptr;
    }
  }
  // With UIFIND_ME_FIRST the container is tested before its children; without it, it is tested
  // only after every child fails.
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
  }
  const RECT content = GetContentRect();
  // Non-floating children are hit only inside the content rect, so a point in the inset margin
  // skips them; floating children are asked wherever the point is.
  auto search = [&](CControlUI* item) -> CControlUI* {
    if ((flags & UIFIND_HITTEST) && !item->IsFloat()) {
      if (!PtInRect(&content, *static_cast<POINT*>(data))) return nullptr;
    }
    return item->FindControl(proc, data, flags);
  };
  // Children are painted front to back, so walking back to front finds the topmost child first.
  if (flags & UIFIND_TOP_FIRST) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (CControlUI* found = search(*it)) return found;
    }
  } else {
    for (CControlUI* item : items_) {
      if (CControlUI* found = search(item)) return found;
    }
  }
  // When UIFIND_ME_FIRST was set the container was already tried above, so nothing is left to
  // test.
  if (!(flags & UIFIND_ME_FIRST)) return CControlUI::FindControl(proc, data, flags);
  return nullptr;
}

// Copies the child's padding and size limits into the form the linear layout functions read.
LayoutChild CContainerUI::LayoutInfo(const CControlUI& child) {
  const RECT p = child.GetPadding();
  LayoutChild info;
  info.padding = IntRect{p.left, p.top, p.right, p.bottom};
  info.fixedWidth = child.GetFixedWidth();
  info.fixedHeight = child.GetFixedHeight();
  info.minWidth = child.GetMinWidth();
  info.maxWidth = child.GetMaxWidth();
  info.minHeight = child.GetMinHeight();
  info.maxHeight = child.GetMaxHeight();
  return info;
}

// Floating children are placed right away against the item rect, while visible non-floating ones
// are returned in list order; hidden children are neither moved nor returned.
std::vector<CControlUI*> CContainerUI::PlaceFloatsAndListFlowItems() {
  std::vector<CControlUI*> flow;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    CControlUI* item = items_[i];
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
    } else {
      flow.push_back(item);
    }
  }
  return flow;
}

// The plain container stacks every flow child at the content's top-left, each sized to the content
// clamped to its limits, e.g. content 200x100 with maxWidth 150 gives 150x100, so children
// overlap.
void CContainerUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  if (items_.empty()) return;
  const RECT content = GetContentRect();
  for (CControlUI* item : PlaceFloatsAndListFlowItems()) {
    const int width = Clamp(content.right - content.left, item->GetMinWidth(), item->GetMaxWidth());
    const int height = Clamp(content.bottom - content.top, item->GetMinHeight(), item->GetMaxHeight());
    item->SetPos(RECT{content.left, content.top, content.left + width, content.top + height}, false);
  }
}

// Floats are placed before the empty check, so a container holding only floats still positions
// them.
void CContainerUI::LayOutLine(bool horizontal, int childPadding, CrossAlign crossAlign, bool expandBalance) {
  const RECT content = GetContentRect();
  const std::vector<CControlUI*> laidOut = PlaceFloatsAndListFlowItems();
  std::vector<LayoutChild> children;
  for (CControlUI* item : laidOut) children.push_back(LayoutInfo(*item));
  if (laidOut.empty()) return;
  LinearLayoutInput input;
  input.content = ToIntRect(content);
  input.available = IntSize{content.right - content.left, content.bottom - content.top};
  input.childPadding = childPadding;
  input.crossAlign = crossAlign;
  input.expandBalance = expandBalance;
  // Index i refers to laidOut, matching children; the layout calls this to ask each child for its
  // preferred size within a given space.
  const EstimateFn estimate = [&](std::size_t i, IntSize available) {
    const SIZE size = laidOut[i]->EstimateSize(SIZE{available.cx, available.cy});
    return IntSize{size.cx, size.cy};
  };
  const LinearLayoutResult result =
      horizontal ? LayoutHorizontal(input, children, estimate) : LayoutVertical(input, children, estimate);
  // result.rects follows the order of laidOut, and children are placed without invalidating
  // because the container's own SetPos handles that.
  for (std::size_t i = 0; i < laidOut.size(); ++i) laidOut[i]->SetPos(ToRect(result.rects[i]), false);
}

// Visible children shift by the same offset without invalidating themselves; hidden ones keep
// their old position.
void CContainerUI::Move(SIZE offset, bool invalidate) {
  CControlUI::Move(offset, invalidate);
  for (CControlUI* item : items_) {
    if (item->IsVisible()) item->Move(offset, false);
  }
}

// Floating children are placed against the full item rect, so the inset does not apply to them.
void CContainerUI::SetFloatPos(int index) {
  CControlUI* item = GetItemAt(index);
  if (!item || !item->IsVisible() || !item->IsFloat()) return;
  const SIZE xy = item->GetFixedXY();
  const IntRect placed = FloatPosition(ToIntRect(itemRect_), item->GetFloatAlign(), item->GetFloatPercent(),
                                       IntSize{xy.cx, xy.cy}, IntSize{item->GetFixedWidth(), item->GetFixedHeight()});
  item->SetPos(ToRect(placed), false);
}

// The start index is clamped first, e.g. with five items FindSelectable(9,false) starts at 4 and
// walks down; the result is the first visible and enabled index, or -1.
int CContainerUI::FindSelectable(int index, bool forward) const {
  const int count = GetCount();
  if (count == 0) return -1;
  index = Clamp(index, 0, count - 1);
  for (int i = index; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
    CControlUI* item = items_[static_cast<std::size_t>(i)];
    if (item->IsVisible() && item->IsEnabled()) return i;
  }
  return -1;
}

CControlUI* CContainerUI::FindSubControl(std::wstring_view name) {
  return manager_ ? manager_->FindSubControlByName(this, name) : nullptr;
}

// A paint rect that misses the container counts as success; false is returned only when the base
// or a child Paint returns false, which stops painting.
bool CContainerUI::DoPaint(HDC dc, const RECT& paintRect, CControlUI* stop) {
  RECT area{};
  if (!IntersectRect(&area, &paintRect, &itemRect_)) return true;
  CRenderClip clip;
  CRenderClip::GenerateClip(dc, area, clip);
  if (!CControlUI::DoPaint(dc, area, stop)) return false;
  if (items_.empty()) return true;
  const RECT content = GetContentRect();
  RECT childArea{};
  // When the paint area reaches the content rect, flow children are clipped to that overlap and
  // floats to the whole paint area, so floats can draw over the inset.
  if (IntersectRect(&childArea, &area, &content)) {
    for (CControlUI* item : items_) {
      if (!item->IsVisible()) continue;
      RECT overlap{};
      if (!IntersectRect(&overlap, &area, &item->GetPos())) continue;
      if (item->IsFloat()) {
        // A float is painted only if it also overlaps the container's own item rect.
        if (!IntersectRect(&overlap, &itemRect_, &item->GetPos())) continue;
        CRenderClip floatClip;
        CRenderClip::GenerateClip(dc, area, floatClip);
        if (!item->Paint(dc, area, stop)) return false;
      } else {
        if (!IntersectRect(&overlap, &childArea, &item->GetPos())) continue;
        CRenderClip childClip;
        CRenderClip::GenerateClip(dc, childArea, childClip);
        if (!item->Paint(dc, childArea, stop)) return false;
      }
    }
  } else {
    // Only floating children can show outside the content rect.
    for (CControlUI* item : items_) {
      if (!item->IsVisible() || !item->IsFloat()) continue;
      RECT overlap{};
      if (!IntersectRect(&overlap, &area, &item->GetPos())) continue;
      if (!item->Paint(dc, area, stop)) return false;
    }
  }
  return true;
}

// When NamesStyle(value) is true the table is skipped and the pair goes straight to CControlUI;
// names missing from the table also fall through to it.
void CContainerUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (NamesStyle(value) || !ApplyFromTable<CContainerUI>(kContainerAttributes, *this, name, value)) CControlUI::SetAttribute(name, value);
}

void CContainerUI::HandleEvent(TEventUI& event) { CControlUI::HandleEvent(event); }

// Adds the fixed widths or heights of visible non-floating children only, without padding or child
// spacing, e.g. 40 and 60 plus a hidden 30 gives 100.
int CContainerUI::SumOfFixedExtents(bool horizontal) const {
  int sum = 0;
  for (CControlUI* item : items_) {
    if (item->IsVisible() && !item->IsFloat()) sum += horizontal ? item->GetFixedWidth() : item->GetFixedHeight();
  }
  return sum;
}

// ---- CHorizontalLayoutUI ----

std::wstring_view CHorizontalLayoutUI::GetClassName() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::FindInterface(std::wstring_view name) {
  if (name == L"HorizontalLayout") return this;
  return CContainerUI::FindInterface(name);
}

// The cursor flag is set only when enabled and sepWidth_ is nonzero; a negative width counts as
// nonzero.
UINT CHorizontalLayoutUI::GetControlFlags() const { return IsEnabled() && sepWidth_ != 0 ? static_cast<UINT>(UIFLAG_SETCURSOR) : 0u; }

// Calls CControlUI::SetPos directly, skipping the container's stacking, then lays children in a
// row using horizontal padding with vertical alignment as the cross axis.
void CHorizontalLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  LayOutLine(true, GetChildPadding(), CrossAlignOf(childVAlign_), expandBalance_);
}

// With autoCalcWidth_ the estimated width becomes the sum of fixed widths, and the height still
// comes from the base estimate.
SIZE CHorizontalLayoutUI::EstimateSize(SIZE available) {
  SIZE size = CContainerUI::EstimateSize(available);
  if (autoCalcWidth_) size.cx = SumOfFixedExtents(true);
  return size;
}

void CHorizontalLayoutUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (NamesStyle(value) || !ApplyFromTable<CHorizontalLayoutUI>(kHorizontalAttributes, *this, name, value)) CContainerUI::SetAttribute(name, value);
}

// ---- CVerticalLayoutUI ----

std::wstring_view CVerticalLayoutUI::GetClassName() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::FindInterface(std::wstring_view name) {
  if (name == L"VerticalLayout") return this;
  return CContainerUI::FindInterface(name);
}

UINT CVerticalLayoutUI::GetControlFlags() const { return IsEnabled() && sepHeight_ != 0 ? static_cast<UINT>(UIFLAG_SETCURSOR) : 0u; }

// Uses the vertical padding, the horizontal alignment as cross axis and never balances expansion,
// because only horizontal layouts accept ExpandBalance.
void CVerticalLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  LayOutLine(false, GetChildVPadding(), CrossAlignOf(childAlign_), false);
}

// With autoCalcHeight_ the estimated height becomes the sum of fixed heights of visible
// non-floating children.
SIZE CVerticalLayoutUI::EstimateSize(SIZE available) {
  SIZE size = CContainerUI::EstimateSize(available);
  if (autoCalcHeight_) size.cy = SumOfFixedExtents(false);
  return size;
}

void CVerticalLayoutUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (NamesStyle(value) || !ApplyFromTable<CVerticalLayoutUI>(kVerticalAttributes, *this, name, value)) CContainerUI::SetAttribute(name, value);
}

// ---- CTabLayoutUI ----

std::wstring_view CTabLayoutUI::GetClassName() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::FindInterface(std::wstring_view name) {
  if (name == L"TabLayout") return this;
  return CContainerUI::FindInterface(name);
}

// The first visible child added while no page is current becomes the current page; every other
// child is hidden, and a hidden first child leaves currentIndex_ at -1.
bool CTabLayoutUI::Add(CControlUI* control) {
  if (!CContainerUI::Add(control)) return false;
  if (currentIndex_ == -1 && control->IsVisible()) {
    currentIndex_ = GetItemIndex(control);
  } else {
    control->SetVisible(false);
  }
  return true;
}

// Inserting at or before the current page moves currentIndex_ up to keep it on the same page, e.g.
// current 2 and AddAt(x,1) gives 3.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (currentIndex_ == -1 && control->IsVisible()) {
    currentIndex_ = GetItemIndex(control);
  } else if (currentIndex_ != -1 && index <= currentIndex_) {
    ++currentIndex_;
    control->SetVisible(false);
  } else {
    control->SetVisible(false);
  }
  return true;
}

// The index is read before removal because removal erases it; removing the current page makes the
// first remaining page current and visible without sending tabselect.
bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  if (!CContainerUI::Remove(control, doNotDestroy)) return false;
  if (index == currentIndex_) {
    currentIndex_ = GetCount() > 0 ? 0 : -1;
    for (int i = 0; i < GetCount(); ++i) items_[static_cast<std::size_t>(i)]->SetVisible(i == 0);
    NeedUpdate();
  } else if (index < currentIndex_) {
    --currentIndex_;
  }
  return true;
}

// Both indices are reset before the children go, so no later call sees a stale selection.
void CTabLayoutUI::RemoveAll() {
  currentIndex_ = -1;
  previousIndex_ = -1;
  CContainerUI::RemoveAll();
}

// The tab layout returns the raw inset, ignoring the DPIInset setting used by other containers.
RECT CTabLayoutUI::GetInset() const { return inset_; }

RECT CTabLayoutUI::GetContentRect() const { return Deflate(itemRect_, inset_); }

// Only the current page is laid out; hidden pages keep their last position until selected.
void CTabLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  const RECT content = GetContentRect();
  CControlUI* page = GetItemAt(currentIndex_);
  if (!page) return;
  if (page->IsFloat()) {
    SetFloatPos(currentIndex_);
    return;
  }
  const RECT padding = page->GetPadding();
  const RECT area = Deflate(content, padding);
  const SIZE available{area.right - area.left, area.bottom - area.top};
  SIZE size = page->EstimateSize(available);
  // A zero estimate means fill the space, then limits apply, e.g. area 300x200 with estimate
  // {0,120} and maxHeight 100 gives 300x100.
  if (size.cx == 0) size.cx = available.cx;
  if (size.cy == 0) size.cy = available.cy;
  size.cx = Clamp(size.cx, page->GetMinWidth(), page->GetMaxWidth());
  size.cy = Clamp(size.cy, page->GetMinHeight(), page->GetMaxHeight());
  page->SetPos(RECT{area.left, area.top, area.left + size.cx, area.top + size.cy}, false);
}

// Out-of-range indices fail, and reselecting the current page succeeds without notifying;
// previousIndex_ becomes -1 when no page was current before.
bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == currentIndex_) return true;
  previousIndex_ = currentIndex_;
  currentIndex_ = index;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* page = items_[static_cast<std::size_t>(i)];
    if (i == index) {
      page->SetVisible(true);
      if (triggerEvent) page->SetFocus();
      // The new page is positioned only when a manager is attached, because SetPos needs the
      // current itemRect_.
      if (manager_) SetPos(itemRect_, false);
    } else {
      page->SetVisible(false);
    }
  }
  NeedUpdate();
  if (!manager_) return true;
  if (triggerEvent) manager_->SetNextTabControl(true);
  // The notification carries the new index as WPARAM and the previous one as LPARAM.
  manager_->SendNotify(this, L"tabselect", static_cast<WPARAM>(currentIndex_), static_cast<LPARAM>(previousIndex_));
  return true;
}

// Fails for a control not in this container; otherwise behaves as selecting by its index.
bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return SelectItem(index, triggerEvent);
}

void CTabLayoutUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (NamesStyle(value) || !ApplyFromTable<CTabLayoutUI>(kTabAttributes, *this, name, value)) CContainerUI::SetAttribute(name, value);
}

}  // namespace DuiLib
