// What a screen reader learns about a control: whether it is shown to it at
// all, its role, name, description, state, value and default action. The
// skin may name a control ("accname"), describe it ("accdescription") and
// give it a role ("accrole": pushbutton, checkbutton, radiobutton, link,
// text, statictext, progressbar, graphic, grouping, or none to hide it).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Roles and states as the accessibility interface numbers them.
struct AccessibleFacts {
  long role = 0;
  std::wstring name;
  std::wstring description;
  long state = 0;
  std::wstring value;
  std::wstring defaultAction;
};

// True for a control a screen reader sees: visible, and either one that
// takes input, shows text or a value, or that the skin names or gives a role.
bool IsAccessibleControl(CControlUI* control);
// The nearest exposed descendants of `parent` in document order (a layout
// without a name passes its children through).
std::vector<CControlUI*> AccessibleChildren(CControlUI* parent);
// The nearest exposed ancestor; null for the window's client area.
CControlUI* AccessibleParent(CControlUI* control, CControlUI* root);
AccessibleFacts DescribeControl(CControlUI* control, const CPaintManagerUI& manager);
// Whether the control can be operated by its default action.
bool HasDefaultAction(CControlUI* control);
// The state bits of the interface (focused, focusable, checked, unavailable, invisible).
long AccessibleState(CControlUI* control, const CPaintManagerUI& manager);

}  // namespace DuiLib
