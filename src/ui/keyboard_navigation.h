// A framework window used from the keyboard alone: Tab and Shift+Tab move
// through every visible, enabled control that takes input, in reading order
// (lines top to bottom, left to right within a line); Space toggles the
// focused option or presses the focused button, Return presses a focused
// button. The window base keeps Escape (swallowed) and passes Return on;
// Return in a single-line edit presses the view's default button (skin
// attribute defaultbutton="true") when it is enabled.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "ui/ui_events.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Indices of `rects` in reading order: a rect whose vertical middle lies
// within the line begun by an earlier one (sorted by top) joins that line.
std::vector<std::size_t> ReadingOrder(const std::vector<RECT>& rects);

class CKeyboardNavigator : public IMessageFilterUI {
 public:
  // `keyboardUsed` runs whenever a navigation key was handled (the focus
  // indicator shows from then on).
  CKeyboardNavigator(CPaintManagerUI& manager, std::function<void()> keyboardUsed);

  // A pre-message filter: Tab, Space and Return before translation.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // The window's Tab stops in reading order.
  std::vector<CControlUI*> TabStops() const;
  bool MoveFocus(bool forward);
  // The visible, enabled button the skin marks defaultbutton="true"; null when none.
  CControlUI* DefaultButton() const;
  // True when a default button was pressed.
  bool PressDefaultButton();

 private:
  CPaintManagerUI& manager_;
  std::function<void()> keyboardUsed_;
};

}  // namespace DuiLib
