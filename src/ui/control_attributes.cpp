// The base control's attributes: the table of what the skin may set, and
// attribute lists and styles applied through it.
#include <cwchar>
#include <map>
#include <string>

#include "ui/base/attribute_table.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

RECT ToRect(const IntRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
SIZE ToSize(const IntSize& s) { return SIZE{s.cx, s.cy}; }

struct CursorName {
  std::wstring_view name;
  WORD id;
};
// Pairs each skin cursor name with the numeric id handed to SetCursor. The names are distinct, so
// a value matches at most one entry.
constexpr CursorName kCursors[] = {
    {L"arrow", 32512},   {L"ibeam", 32513},    {L"wait", 32514},     {L"cross", 32515},   {L"uparrow", 32516},
    {L"size", 32640},    {L"icon", 32641},     {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645},  {L"sizeall", 32646},  {L"no", 32648},       {L"hand", 32649},
};

// `float`: a boolean, or four fractions (left, top, right, bottom) with commas.
void ApplyFloat(CControlUI& c, std::wstring_view value) {
  // A value without a comma is read as a boolean and only toggles floating, leaving the stored
  // fractions untouched. A value with a comma always turns floating on.
  if (value.find(L',') == std::wstring_view::npos) {
    c.SetFloat(ParseBool(value));
    return;
  }
  // wcstod reads up to a terminating null, which a string_view need not have, so the value is
  // copied first.
  std::wstring text(value);
  FloatPercent percent;
  double* fields[] = {&percent.left, &percent.top, &percent.right, &percent.bottom};
  const wchar_t* at = text.c_str();
  for (double* field : fields) {
    wchar_t* end = nullptr;
    *field = std::wcstod(at, &end);
    // After each number the cursor skips any run of commas and spaces. A missing or unreadable
    // field gets wcstod's 0.0 and leaves the cursor where it is, so "0.5,0.5" gives left 0.5, top
    // 0.5, right 0 and bottom 0.
    at = end;
    while (*at == L',' || *at == L' ') ++at;
  }
  c.SetFloatPercent(percent);
  c.SetFloat(true);
}

// pos is left,top,right,bottom, and the fixed size is the difference: "10,20,110,60" gives offset
// (10,20), width 100 and height 40. A negative left or top takes the offset from right or bottom
// instead, so "-1,5,30,40" gives x 30 and width 31.
void ApplyPos(CControlUI& c, std::wstring_view value) {
  const IntRect r = ParseRect(value);
  c.SetFixedXY(SIZE{r.left < 0 ? r.right : r.left, r.top < 0 ? r.bottom : r.top});
  c.SetFixedWidth(r.right - r.left);
  c.SetFixedHeight(r.bottom - r.top);
}

// Matching is exact and case-sensitive. An unknown name leaves the current cursor unchanged.
void ApplyCursor(CControlUI& c, std::wstring_view value) {
  for (const CursorName& cursor : kCursors) {
    if (cursor.name == value) c.SetCursor(cursor.id);
  }
}

// A single number sets one width for all sides. A comma-separated value is read as a rect of
// per-side widths.
void ApplyBorderSize(CControlUI& c, std::wstring_view value) {
  if (value.find(L',') == std::wstring_view::npos) {
    c.SetBorderSize(ParseInt(value));
  } else {
    c.SetBorderSize(ToRect(ParseRect(value)));
  }
}

}  // namespace

// Each name must end with ';', and text after the last separator is dropped. So "a;b;" gives {a,
// b}, "a;b" gives {a}, and a list without any ';' gives nothing. Empty names between adjacent
// separators are kept.
std::vector<std::wstring> SplitSwitchList(std::wstring_view list) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  for (std::size_t at = list.find(L';'); at != std::wstring_view::npos; at = list.find(L';', start)) {
    names.emplace_back(list.substr(start, at - start));
    start = at + 1;
  }
  return names;
}

std::span<const AttributeSetter<CControlUI>> CControlUI::AttributeTable() {
  // innerstyle re-enters ApplyAttributeList, so its value may be a nested list or a style name.
  // resourcetext is accepted but does nothing, which keeps it out of the custom attributes.
  // bkcolor and bkcolor1 both set the first background colour. shortcut keeps only the first
  // character, or 0 when empty. The two padding-centre entries also ask the parent to update.
  static constexpr AttributeSetter<CControlUI> kTable[] = {
    {L"pos", ApplyPos},
    {L"float", ApplyFloat},
    {L"floatalign", [](CControlUI& c, std::wstring_view v) { c.SetFloatAlign(ApplyFloatAlign(c.GetFloatAlign(), v)); }},
    {L"innerstyle", [](CControlUI& c, std::wstring_view v) { c.ApplyAttributeList(v); }},
    {L"padding", [](CControlUI& c, std::wstring_view v) { c.SetPadding(ToRect(ParseRect(v))); }},
    {L"width", [](CControlUI& c, std::wstring_view v) { c.SetFixedWidth(ParseInt(v)); }},
    {L"height", [](CControlUI& c, std::wstring_view v) { c.SetFixedHeight(ParseInt(v)); }},
    {L"minwidth", [](CControlUI& c, std::wstring_view v) { c.SetMinWidth(ParseInt(v)); }},
    {L"minheight", [](CControlUI& c, std::wstring_view v) { c.SetMinHeight(ParseInt(v)); }},
    {L"maxwidth", [](CControlUI& c, std::wstring_view v) { c.SetMaxWidth(ParseInt(v)); }},
    {L"maxheight", [](CControlUI& c, std::wstring_view v) { c.SetMaxHeight(ParseInt(v)); }},
    {L"name", [](CControlUI& c, std::wstring_view v) { c.SetName(v); }},
    {L"text", [](CControlUI& c, std::wstring_view v) { c.SetText(v); }},
    {L"tooltip", [](CControlUI& c, std::wstring_view v) { c.SetToolTip(v); }},
    {L"userdata", [](CControlUI& c, std::wstring_view v) { c.SetUserData(v); }},
    {L"visible", [](CControlUI& c, std::wstring_view v) { c.SetVisible(ParseBool(v)); }},
    {L"enabled", [](CControlUI& c, std::wstring_view v) { c.SetEnabled(ParseBool(v)); }},
    {L"mouse", [](CControlUI& c, std::wstring_view v) { c.SetMouseEnabled(ParseBool(v)); }},
    {L"keyboard", [](CControlUI& c, std::wstring_view v) { c.SetKeyboardEnabled(ParseBool(v)); }},
    {L"menu", [](CControlUI& c, std::wstring_view v) { c.SetContextMenuUsed(ParseBool(v)); }},
    {L"drag", [](CControlUI& c, std::wstring_view v) { c.SetDragEnable(ParseBool(v)); }},
    {L"drop", [](CControlUI& c, std::wstring_view v) { c.SetDropEnable(ParseBool(v)); }},
    {L"dragmove", [](CControlUI& c, std::wstring_view v) { c.SetDragMoveEnable(ParseBool(v)); }},
    {L"resourcetext", [](CControlUI&, std::wstring_view) {}},
    {L"isdynamic", [](CControlUI& c, std::wstring_view v) { c.SetDynamic(ParseBool(v)); }},
    // Only the exact "true" centres.
    {L"horzpaddingcenter", [](CControlUI& c, std::wstring_view v) { c.horzCenter_ = v == L"true"; c.NeedParentUpdate(); }},
    {L"vertpaddingcenter", [](CControlUI& c, std::wstring_view v) { c.vertCenter_ = v == L"true"; c.NeedParentUpdate(); }},
    {L"BkImageSwitchRes", [](CControlUI& c, std::wstring_view v) { c.bkImageSwitch_ = SplitSwitchList(v); }},
    {L"ForeImageSwitchRes", [](CControlUI& c, std::wstring_view v) { c.foreImageSwitch_ = SplitSwitchList(v); }},
    {L"TextColorSwitchRes", [](CControlUI& c, std::wstring_view v) { c.textColorSwitch_ = SplitSwitchList(v); }},
    {L"BkColorSwitchRes", [](CControlUI& c, std::wstring_view v) { c.bkColorSwitch_ = SplitSwitchList(v); }},
    {L"TabSuppot", [](CControlUI& c, std::wstring_view v) { c.SetTabSupport(ParseBool(v)); }},
    {L"DPIPadding", [](CControlUI& c, std::wstring_view v) { c.SetDPIPadding(ParseBool(v)); }},
    {L"DPITextPadding", [](CControlUI& c, std::wstring_view v) { c.SetDPITextPadding(ParseBool(v)); }},
    {L"ReponseMouseEnterLeave", [](CControlUI& c, std::wstring_view v) { c.SetResponseMouseEnterLeave(ParseBool(v)); }},
    {L"Tag", [](CControlUI& c, std::wstring_view v) { c.SetTag(static_cast<UINT_PTR>(ParseInt(v))); }},
    {L"shortcut", [](CControlUI& c, std::wstring_view v) { c.SetShortcut(v.empty() ? 0 : v[0]); }},
    {L"cursor", ApplyCursor},
    {L"virtualwnd", [](CControlUI& c, std::wstring_view v) { c.SetVirtualWnd(v); }},
    {L"bkcolor", [](CControlUI& c, std::wstring_view v) { c.SetBkColor(ParseColor(v)); }},
    {L"bkcolor1", [](CControlUI& c, std::wstring_view v) { c.SetBkColor(ParseColor(v)); }},
    {L"bkcolor2", [](CControlUI& c, std::wstring_view v) { c.SetBkColor2(ParseColor(v)); }},
    {L"bkcolor3", [](CControlUI& c, std::wstring_view v) { c.SetBkColor3(ParseColor(v)); }},
    {L"forecolor", [](CControlUI& c, std::wstring_view v) { c.SetForeColor(ParseColor(v)); }},
    {L"bordercolor", [](CControlUI& c, std::wstring_view v) { c.SetBorderColor(ParseColor(v)); }},
    {L"focusbordercolor", [](CControlUI& c, std::wstring_view v) { c.SetFocusBorderColor(ParseColor(v)); }},
    {L"gradient", [](CControlUI& c, std::wstring_view v) { c.SetGradient(v); }},
    {L"bkcolorround", [](CControlUI& c, std::wstring_view v) { c.SetBkRound(ToSize(ParseSize(v))); }},
    {L"borderround", [](CControlUI& c, std::wstring_view v) { c.SetBorderRound(ToSize(ParseSize(v))); }},
    {L"colorhsl", [](CControlUI& c, std::wstring_view v) { c.SetColorHSL(ParseBool(v)); }},
    {L"bordersize", ApplyBorderSize},
    {L"leftbordersize", [](CControlUI& c, std::wstring_view v) { c.SetLeftBorderSize(ParseInt(v)); }},
    {L"topbordersize", [](CControlUI& c, std::wstring_view v) { c.SetTopBorderSize(ParseInt(v)); }},
    {L"rightbordersize", [](CControlUI& c, std::wstring_view v) { c.SetRightBorderSize(ParseInt(v)); }},
    {L"bottombordersize", [](CControlUI& c, std::wstring_view v) { c.SetBottomBorderSize(ParseInt(v)); }},
    {L"borderstyle", [](CControlUI& c, std::wstring_view v) { c.SetBorderStyle(ParseInt(v)); }},
    {L"bkimage", [](CControlUI& c, std::wstring_view v) { c.SetBkImage(v); }},
    {L"foreimage", [](CControlUI& c, std::wstring_view v) { c.SetForeImage(v); }},
};
  // The table is a function-local static, so the returned span stays valid for the rest of the
  // run.
  return kTable;
}

// True only when a manager is attached and it knows a style by that name.
bool CControlUI::NamesStyle(std::wstring_view value) const { return manager_ && manager_->GetStyle(value); }

// Before any lookup by name, a value that names one of the manager's styles replaces the whole
// attribute. The style's list is applied and `name` is ignored, so width='MyStyle' applies MyStyle
// rather than setting a width.
void CControlUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (manager_) {
    if (const std::wstring* style = manager_->GetStyle(value)) {
      ApplyAttributeList(*style);
      return;
    }
  }
  if (ApplyFromTable(AttributeTable(), *this, name, value)) return;
  // Names the table does not know are kept as custom attributes. One such name is
  // "focusindicator", which CFocusIndicator asks for through GetCustomAttribute.
  AddCustomAttribute(name, value);
}

// A list that is itself a style name is replaced by that style's text and applied recursively.
// Otherwise the list is parsed as quoted key/value pairs. Returns this.
CControlUI* CControlUI::ApplyAttributeList(std::wstring_view list) {
  if (manager_) {
    if (const std::wstring* style = manager_->GetStyle(list)) {
      const std::wstring copy = *style;  // the style may be replaced while applying
      return ApplyAttributeList(copy);
    }
  }
  // &quot; entities become plain quotes before the pairs are parsed, so a value can carry quotes
  // escaped in the markup. Scanning resumes one past the inserted quote.
  std::wstring text(list);
  for (std::size_t at = text.find(L"&quot;"); at != std::wstring::npos; at = text.find(L"&quot;", at + 1)) {
    text.replace(at, 6, L"\"");
  }
  // The map drops duplicates, with the last value of a name winning, and sets attributes in name
  // order rather than list order. For example, "width='50' pos='0,0,100,20'" sets pos first, so
  // the width of 50 wins. Capitalised names sort before lowercase ones.
  std::map<std::wstring, std::wstring> ordered;
  for (const KeyValue& pair : ParseQuotedPairs(text)) {
    ordered.insert_or_assign(std::wstring(pair.key), std::wstring(pair.value));
  }
  for (const auto& [name, value] : ordered) SetAttribute(name, value);
  return this;
}

}  // namespace DuiLib
