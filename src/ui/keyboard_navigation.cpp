/*
 * Gives a framework window keyboard navigation. ReadingOrder groups control rectangles into visual
 * lines and orders them. TabStops collects the controls that take input from the manager's tree
 * and puts them in that order. MoveFocus steps through the list and wraps at either end.
 * MessageHandler, installed as a pre-message filter, looks only at key-down messages. It marks
 * Tab, Space and Return as handled, runs the keyboardUsed_ callback and then moves the focus or
 * activates the focused button.
 */
#include "ui/keyboard_navigation.h"

#include <algorithm>
#include <numeric>

#include "ui/control.h"
#include "ui/paint_manager.h"

namespace DuiLib {

// Example: A{top 0, bottom 20, left 50}, B{top 4, bottom 16, left 10} and C{top 30, bottom 50}.
// Sorted by top they come A, B, C. A opens the band [0, 20), and B's middle 10 falls inside it, so
// B joins A's line. C's middle 40 is at or past 20, so that line closes and is sorted by left into
// B, A, and C starts a new line. The result is B, A, C.
std::vector<std::size_t> ReadingOrder(const std::vector<RECT>& rects) {
  std::vector<std::size_t> byTop(rects.size());
  std::iota(byTop.begin(), byTop.end(), std::size_t{0});
  std::stable_sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) {
    // Equal tops are broken by left, and stable_sort keeps fully equal rects in input order.
    return rects[a].top != rects[b].top ? rects[a].top < rects[b].top : rects[a].left < rects[b].left;
  });
  std::vector<std::size_t> order;
  order.reserve(rects.size());
  std::size_t lineStart = 0;
  // The band comes from the first rect of a line alone; later members never widen or move it.
  LONG lineTop = 0;
  LONG lineBottom = 0;
  auto closeLine = [&] {
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(lineStart), order.end(),
                     [&](std::size_t a, std::size_t b) { return rects[a].left < rects[b].left; });
    // Moving lineStart to the end makes the next rect open a new line.
    lineStart = order.size();
  };
  for (std::size_t index : byTop) {
    const RECT& rect = rects[index];
    const LONG middle = (rect.top + rect.bottom) / 2;
    // A rect ends the current line when that line has members and the rect's middle lies outside
    // [lineTop, lineBottom).
    if (order.size() > lineStart && (middle < lineTop || middle >= lineBottom)) closeLine();
    if (order.size() == lineStart) {
      lineTop = rect.top;
      // The band is at least one pixel tall. A zero-height rect at top 10 gives the band [10, 11),
      // so another zero-height rect at 10 (middle 10) joins it.
      lineBottom = std::max(rect.bottom, rect.top + 1);
    }
    order.push_back(index);
  }
  // This sorts the last open line; for empty input it sorts an empty range and returns an empty
  // vector.
  closeLine();
  return order;
}

CKeyboardNavigator::CKeyboardNavigator(CPaintManagerUI& manager, std::function<void()> keyboardUsed)
    : manager_(manager), keyboardUsed_(std::move(keyboardUsed)) {}

std::vector<CControlUI*> CKeyboardNavigator::TabStops() const {
  std::vector<CControlUI*> stops;
  CControlUI* root = manager_.GetRoot();
  if (!root) return stops;
  // Returning null from the callback makes the walk visit every control. The callback re-checks
  // visibility and enablement itself.
  root->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        const bool takesInput =
            ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled()) || c->IsTabSupport();
        if (takesInput && c->IsVisible() && c->IsEnabled()) static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
        return nullptr;
      },
      &stops, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  // Rects come from GetPos, so the order follows current layout positions.
  std::vector<RECT> rects;
  rects.reserve(stops.size());
  for (CControlUI* stop : stops) rects.push_back(stop->GetPos());
  std::vector<CControlUI*> ordered;
  ordered.reserve(stops.size());
  for (std::size_t index : ReadingOrder(rects)) ordered.push_back(stops[index]);
  return ordered;
}

// Returns false only when there are no stops. Example with 3 stops: forward from index 2 gives
// (2+1+3)%3 = 0, and backward from 0 gives (0-1+3)%3 = 2. When the focus is not a stop, forward
// picks the first stop and backward the last.
bool CKeyboardNavigator::MoveFocus(bool forward) {
  const std::vector<CControlUI*> stops = TabStops();
  if (stops.empty()) return false;
  const auto count = static_cast<std::ptrdiff_t>(stops.size());
  const auto current = std::find(stops.begin(), stops.end(), manager_.GetFocus());
  std::ptrdiff_t index = 0;
  if (current == stops.end()) {
    index = forward ? 0 : count - 1;
  } else {
    index = ((current - stops.begin()) + (forward ? 1 : -1) + count) % count;
  }
  manager_.SetFocus(stops[static_cast<std::size_t>(index)]);
  return true;
}

CControlUI* CKeyboardNavigator::DefaultButton() const {
  CControlUI* root = manager_.GetRoot();
  if (!root) return nullptr;
  return root->FindControl(
      [](CControlUI* c, void*) -> CControlUI* {
        // The attribute must equal "true" exactly, and the control must answer the Button
        // interface.
        return c->FindInterface(L"Button") && c->GetCustomAttribute(L"defaultbutton") == L"true" ? c : nullptr;
      },
      nullptr, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
}

bool CKeyboardNavigator::PressDefaultButton() {
  CControlUI* button = DefaultButton();
  // False when no default button exists, otherwise whatever the button's Activate returns.
  return button && button->Activate();
}

LRESULT CKeyboardNavigator::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (message != WM_KEYDOWN) return 0;
  // Held keys repeat: one press, one action.
  const bool repeat = (lParam & (1L << 30)) != 0;
  // GetKeyState is negative while the key is held, so Ctrl or Alt combinations pass through
  // untouched.
  const bool modified = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
  switch (wParam) {
    case VK_TAB:
      if (modified) return 0;
      handled = true;  // the focus moves; no control takes the Tab itself
      keyboardUsed_();
      // Shift held makes GetKeyState negative, which moves backward. Held Tab repeats keep moving
      // the focus, because only Space and Return check repeat.
      MoveFocus(GetKeyState(VK_SHIFT) >= 0);
      return 0;
    case VK_SPACE:
    case VK_RETURN: {
      CControlUI* focus = manager_.GetFocus();
      // Space and Return on a non-button focus are left to that control.
      if (modified || !focus || !focus->FindInterface(L"Button")) return 0;
      // Return is the default button's in Windows dialogs, not a check box's.
      if (wParam == VK_RETURN && focus->FindInterface(L"Option")) return 0;
      handled = true;
      keyboardUsed_();
      // A repeat is still marked handled so it never reaches the control, but it presses nothing.
      if (!repeat) focus->Activate();
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace DuiLib
