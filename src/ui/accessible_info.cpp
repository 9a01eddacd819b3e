/*
 * Derives what a screen reader is told about a DuiLib control from its interfaces, its text and
 * the skin's attributes. Role is the hub: a recognised "accrole" wins, otherwise ClassRole picks a
 * role from the control's interfaces, and role 0 means the control is not exposed. Name, value,
 * default action and the state bits all branch on that role, and DescribeControl gathers them for
 * one control. The tree a reader walks is the control tree with role-0 controls flattened out:
 * CollectChildren descends through them and AccessibleParent skips over them.
 */
#include "ui/accessible_info.h"

#include <oleacc.h>

#include <cstdio>
#include <string_view>

#include "ui/container.h"
#include "ui/control.h"
#include "ui/option.h"
#include "ui/paint_manager.h"
#include "ui/progress.h"
#include "ui/rich_edit.h"

namespace DuiLib {

namespace {

struct NamedRole {
  std::wstring_view name;
  long role;
};
// "none" hides the control itself (a layout's children still show).
constexpr NamedRole kSkinRoles[] = {
    {L"none", 0},
    {L"pushbutton", ROLE_SYSTEM_PUSHBUTTON},
    {L"checkbutton", ROLE_SYSTEM_CHECKBUTTON},
    {L"radiobutton", ROLE_SYSTEM_RADIOBUTTON},
    {L"link", ROLE_SYSTEM_LINK},
    {L"text", ROLE_SYSTEM_TEXT},
    {L"statictext", ROLE_SYSTEM_STATICTEXT},
    {L"progressbar", ROLE_SYSTEM_PROGRESSBAR},
    {L"graphic", ROLE_SYSTEM_GRAPHIC},
    {L"grouping", ROLE_SYSTEM_GROUPING},
};

COptionUI* AsOption(CControlUI* control) { return static_cast<COptionUI*>(control->FindInterface(L"Option")); }
bool IsContainer(CControlUI* control) { return control->FindInterface(L"IContainer") != nullptr; }

// The role the class gives, before the skin's say.
long ClassRole(CControlUI* control) {
  // The first match wins, so an option, rich edit or progress bar that also answers to "Button"
  // keeps its more specific role. An option without a group is a checkbox; one with a group is a
  // radio button.
  if (control->FindInterface(L"RichEdit")) return ROLE_SYSTEM_TEXT;
  if (control->FindInterface(L"Progress")) return ROLE_SYSTEM_PROGRESSBAR;
  if (COptionUI* option = AsOption(control))
    return option->GetGroup().empty() ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_RADIOBUTTON;
  if (control->FindInterface(L"Button")) return ROLE_SYSTEM_PUSHBUTTON;
  const bool named = !control->GetCustomAttribute(L"accname").empty();
  // A label with text is static text; an empty label is exposed only when the skin names it, and
  // then as a graphic.
  if (control->FindInterface(L"Label")) {
    if (!control->GetText().empty()) return ROLE_SYSTEM_STATICTEXT;
    return named ? ROLE_SYSTEM_GRAPHIC : 0;
  }
  if (IsContainer(control)) return named ? ROLE_SYSTEM_GROUPING : 0;
  return named ? ROLE_SYSTEM_GRAPHIC : 0;
}

long Role(CControlUI* control) {
  const std::wstring skinRole = control->GetCustomAttribute(L"accrole");
  if (!skinRole.empty()) {
    // An unknown "accrole" value falls through to the class role instead of hiding the control;
    // only "none" maps to 0.
    for (const NamedRole& entry : kSkinRoles) {
      if (entry.name == skinRole) return entry.role;
    }
  }
  return ClassRole(control);
}

bool TakesInput(long role) {
  return role == ROLE_SYSTEM_PUSHBUTTON || role == ROLE_SYSTEM_CHECKBUTTON || role == ROLE_SYSTEM_RADIOBUTTON ||
         role == ROLE_SYSTEM_LINK || role == ROLE_SYSTEM_TEXT;
}

bool EnabledWithAncestors(CControlUI* control) {
  // A disabled ancestor makes the control unavailable even when the control itself is enabled.
  for (CControlUI* c = control; c; c = c->GetParent()) {
    if (!c->IsEnabled()) return false;
  }
  return true;
}

std::wstring Name(CControlUI* control, long role) {
  std::wstring name = control->GetCustomAttribute(L"accname");
  if (!name.empty()) return name;
  // An edit's text is its value, never its name.
  if (role != ROLE_SYSTEM_TEXT && role != ROLE_SYSTEM_PROGRESSBAR) name = control->GetText();
  if (name.empty()) name = control->GetToolTip();  // image-only buttons
  return name;
}

std::wstring Value(CControlUI* control, long role) {
  if (role == ROLE_SYSTEM_TEXT) return control->GetText();
  if (auto* progress = static_cast<CProgressUI*>(control->FindInterface(L"Progress"))) {
    // The share of the span covered: min 0, max 200 and value 50 give 25, shown as "25%". An empty
    // or inverted span gives "0%".
    const int span = progress->GetMaxValue() - progress->GetMinValue();
    const int percent = span > 0 ? (progress->GetValue() - progress->GetMinValue()) * 100 / span : 0;
    wchar_t text[16];
    std::swprintf(text, 16, L"%d%%", percent);
    return text;
  }
  return {};
}

std::wstring DefaultAction(CControlUI* control, long role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON:
      return L"Press";
    case ROLE_SYSTEM_LINK:
      return L"Jump";
    case ROLE_SYSTEM_RADIOBUTTON:
      return L"Check";
    case ROLE_SYSTEM_CHECKBUTTON: {
      COptionUI* option = AsOption(control);
      // The action names what pressing does next, so a selected checkbox offers "Uncheck".
      return option && option->IsSelected() ? L"Uncheck" : L"Check";
    }
    default:
      return {};
  }
}

void CollectChildren(CControlUI* parent, std::vector<CControlUI*>& out) {
  auto* container = static_cast<IContainerUI*>(parent->FindInterface(L"IContainer"));
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    // An invisible child hides its whole subtree. A visible child with role 0 is replaced by its
    // own exposed descendants, in order.
    if (!child || !child->IsVisible()) continue;
    if (Role(child) != 0) {
      out.push_back(child);
    } else {
      CollectChildren(child, out);
    }
  }
}

}  // namespace

bool IsAccessibleControl(CControlUI* control) { return control && control->IsVisible() && Role(control) != 0; }

std::vector<CControlUI*> AccessibleChildren(CControlUI* parent) {
  std::vector<CControlUI*> children;
  if (parent) CollectChildren(parent, children);
  return children;
}

CControlUI* AccessibleParent(CControlUI* control, CControlUI* root) {
  // Starts at the parent, so the control itself is never returned. The walk stops before `root`,
  // so a control with no exposed ancestor below it gets null, meaning the client area.
  for (CControlUI* c = control ? control->GetParent() : nullptr; c && c != root; c = c->GetParent()) {
    if (Role(c) != 0) return c;
  }
  return nullptr;
}

bool HasDefaultAction(CControlUI* control) { return !DefaultAction(control, Role(control)).empty(); }

long AccessibleState(CControlUI* control, const CPaintManagerUI& manager) {
  const long role = Role(control);
  long state = 0;
  // Focusable depends on the role alone, not on whether the control is enabled.
  if (TakesInput(role)) state |= STATE_SYSTEM_FOCUSABLE;
  if (manager.GetFocus() == control) state |= STATE_SYSTEM_FOCUSED;
  if (COptionUI* option = AsOption(control); option && option->IsSelected()) state |= STATE_SYSTEM_CHECKED;
  if (!EnabledWithAncestors(control)) state |= STATE_SYSTEM_UNAVAILABLE;
  if (!control->IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
  if (role == ROLE_SYSTEM_STATICTEXT || role == ROLE_SYSTEM_PROGRESSBAR) state |= STATE_SYSTEM_READONLY;
  if (role == ROLE_SYSTEM_LINK) state |= STATE_SYSTEM_LINKED;
  return state;
}

AccessibleFacts DescribeControl(CControlUI* control, const CPaintManagerUI& manager) {
  AccessibleFacts facts;
  facts.role = Role(control);
  facts.name = Name(control, facts.role);
  facts.description = control->GetCustomAttribute(L"accdescription");
  facts.state = AccessibleState(control, manager);
  facts.value = Value(control, facts.role);
  facts.defaultAction = DefaultAction(control, facts.role);
  return facts;
}

}  // namespace DuiLib
