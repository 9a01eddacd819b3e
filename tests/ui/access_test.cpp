// Keyboard order, the focus ring and what a screen reader is told, on
// controls without a window.
#include <oleacc.h>

#include <gtest/gtest.h>

#include <vector>

#include "ui/accessible_info.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/focus_indicator.h"
#include "ui/keyboard_navigation.h"
#include "ui/label.h"
#include "ui/option.h"
#include "ui/paint_manager.h"
#include "ui/progress.h"

namespace DuiLib {
namespace {

// ReadingOrder returns the indices of the rectangles in the order they are read. The expected
// orders show two rules: rectangles whose vertical ranges overlap share a line and are ordered by
// left edge, and lines are ordered from the top.
TEST(ReadingOrder, LinesTopToBottomThenLeftToRight) {
  struct Case {
    const char* what;
    std::vector<RECT> rects;
    std::vector<std::size_t> order;
  };
  // Example, "one column": the tops are 50, 0 and 20, so the order is 1, 2, 0. In "a row of
  // unequal heights", rect 2 (y 0..5) is a line of its own. Rects 0 (y 10..44) and 1 (y 11..43)
  // overlap, so they share the next line, and rect 1 comes first because its left edge is 0, not
  // 100. In "caption above the content", rects 0 and 2 share top 10, so left edge 520 comes before
  // 550.
  const Case cases[] = {
      {"one column", {{0, 50, 10, 60}, {0, 0, 10, 10}, {0, 20, 10, 30}}, {1, 2, 0}},
      // A box and its label a pixel apart in height stay on one line.
      {"a row of unequal heights", {{100, 10, 140, 44}, {0, 11, 90, 43}, {0, 0, 600, 5}}, {2, 1, 0}},
      {"caption above the content", {{550, 10, 574, 34}, {200, 200, 400, 238}, {520, 10, 544, 34}}, {2, 0, 1}},
      {"nothing", {}, {}},
  };
  // The case name follows each failure so the failing row can be found. An empty input must give
  // an empty order.
  for (const Case& c : cases) EXPECT_EQ(ReadingOrder(c.rects), c.order) << c.what;
}

// The first call parses against a default style. The second passes `base`, so any field the list
// leaves out keeps base's value.
TEST(FocusRing, StyleListOverridesOnlyWhatItNames) {
  const FocusRingStyle base = ParseFocusRingStyle(L"color='#FF102030' width='3' gap='1'");
  EXPECT_EQ(base.color, 0xFF102030u);
  EXPECT_EQ(base.width, 3);
  EXPECT_EQ(base.gap, 1);
  const FocusRingStyle own = ParseFocusRingStyle(L"round='9' width='99'", base);
  EXPECT_EQ(own.color, 0xFF102030u);
  EXPECT_EQ(own.round, 9);
  // width='99' comes back as 8, so the parser caps the width rather than rejecting the attribute.
  EXPECT_EQ(own.width, 8);  // bounded
}

// Every pixel of the 64x64 buffer starts mid-grey, so any pixel the ring or halo changed no longer
// reads 0xFF808080.
TEST(FocusRing, DrawsAroundTheControlAndLeavesItAlone) {
  constexpr int kSize = 64;
  std::vector<std::uint32_t> pixels(kSize * kSize, 0xFF808080u);
  const RECT control{20, 20, 44, 44};
  FocusRingStyle style;
  style.color = 0xFF0000FF;
  style.halo = 0xFFFFFFFF;
  style.width = 2;
  style.gap = 3;
  style.round = 0;
  // The arguments are the pixel buffer, its width and height, the control's rectangle, the clip
  // rectangle and the style.
  DrawFocusRing(pixels.data(), kSize, kSize, control, RECT{0, 0, kSize, kSize}, style);
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kSize + x)]; };
  // With gap 3 and width 2, the ring's middle lies 3 + 2 / 2 = 4 pixels outside each edge: row 16
  // above the top edge at 20, and column 47 past the right edge at 44. Row 14 is further out,
  // where the halo is drawn.
  EXPECT_EQ(at(32, 20 - 4), 0xFF0000FFu) << "the ring, gap + width / 2 above the top edge";
  EXPECT_EQ(at(44 + 3, 32), 0xFF0000FFu) << "and right of the right edge";
  EXPECT_EQ(at(32, 20 - 6), 0xFFFFFFFFu) << "the halo outside it";
  EXPECT_EQ(at(32, 32), 0xFF808080u) << "the control itself is untouched";
  EXPECT_EQ(at(2, 2), 0xFF808080u) << "and so is what lies beyond the ring";
  // Clipped: nothing outside the clip changes.
  std::vector<std::uint32_t> clipped(kSize * kSize, 0xFF808080u);
  // The clip ends at row 18, so only rows 0..17 may change. Pixel (47, 32), on the right side of
  // the ring, lies below the clip and stays grey. Pixel (32, 16), on the top side, lies inside the
  // clip and is still drawn.
  DrawFocusRing(clipped.data(), kSize, kSize, control, RECT{0, 0, kSize, 18}, style);
  EXPECT_EQ(clipped[static_cast<std::size_t>(32 * kSize + 47)], 0xFF808080u);
  EXPECT_EQ(clipped[static_cast<std::size_t>(16 * kSize + 32)], 0xFF0000FFu);
}

// A control tree is built with no window. It covers the ways a name is found (accname, text,
// tooltip), a role override, a selected option, a value-bearing progress bar, a disabled control,
// a hidden control and an unnamed row.
TEST(Accessible, RolesNamesStatesAndValues) {
  CPaintManagerUI manager;
  auto* view = new CVerticalLayoutUI;
  view->AddCustomAttribute(L"accname", L"Options");
  auto* row = new CHorizontalLayoutUI;  // no name: passes its children through
  auto* button = new CButtonUI;
  button->SetText(L"Install");
  auto* close = new CButtonUI;
  close->SetToolTip(L"Close");
  auto* link = new CButtonUI;
  link->SetText(L"Licence");
  link->AddCustomAttribute(L"accrole", L"link");
  auto* option = new COptionUI;
  option->SetText(L"I agree");
  option->Selected(true, false);
  auto* decoration = new CLabelUI;  // no text, no name: not shown
  auto* progress = new CProgressUI;
  progress->AddCustomAttribute(L"accname", L"Progress");
  progress->SetValue(40);
  auto* hidden = new CButtonUI;
  hidden->SetText(L"Hidden");
  hidden->SetVisible(false);
  row->Add(button);
  row->Add(close);
  row->Add(decoration);
  view->Add(row);
  view->Add(link);
  view->Add(option);
  view->Add(progress);
  view->Add(hidden);
  // The button is disabled only after it has been added. DescribeControl below reads state when it
  // is called, so the order does not matter.
  button->SetEnabled(false);
  manager.InitControls(view);  // parents and the manager, without a window

  // The unnamed row is replaced by its children, the nameless decoration is dropped, and the
  // invisible button is left out of the list. AccessibleParent of the button is the view, skipping
  // the row.
  const std::vector<CControlUI*> top = AccessibleChildren(view);
  ASSERT_EQ(top, (std::vector<CControlUI*>{button, close, link, option, progress}));
  EXPECT_EQ(AccessibleParent(button, nullptr), view);

  struct Expected {
    CControlUI* control;
    long role;
    const wchar_t* name;
    long has;
    long lacks;
    const wchar_t* value;
  };
  // Each row must set every bit in `has` and clear every bit in `lacks`. "close" has no text, so
  // its name comes from the tooltip. "link" gets ROLE_SYSTEM_LINK from its accrole attribute. The
  // progress bar, set to 40, reports "40%". The hidden button is still described, but with
  // STATE_SYSTEM_INVISIBLE.
  const Expected table[] = {
      {view, ROLE_SYSTEM_GROUPING, L"Options", 0, STATE_SYSTEM_FOCUSABLE, L""},
      {button, ROLE_SYSTEM_PUSHBUTTON, L"Install", STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE, 0, L""},
      {close, ROLE_SYSTEM_PUSHBUTTON, L"Close", STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
      {link, ROLE_SYSTEM_LINK, L"Licence", STATE_SYSTEM_LINKED | STATE_SYSTEM_FOCUSABLE, 0, L""},
      {option, ROLE_SYSTEM_CHECKBUTTON, L"I agree", STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSABLE, 0, L""},
      {progress, ROLE_SYSTEM_PROGRESSBAR, L"Progress", STATE_SYSTEM_READONLY, STATE_SYSTEM_FOCUSABLE, L"40%"},
      {hidden, ROLE_SYSTEM_PUSHBUTTON, L"Hidden", STATE_SYSTEM_INVISIBLE, 0, L""},
  };
  for (const Expected& e : table) {
    const AccessibleFacts facts = DescribeControl(e.control, manager);
    EXPECT_EQ(facts.role, e.role) << e.name;
    EXPECT_EQ(facts.name, e.name);
    EXPECT_EQ(facts.state & e.has, e.has) << e.name;
    EXPECT_EQ(facts.state & e.lacks, 0) << e.name;
    EXPECT_EQ(facts.value, e.value) << e.name;
  }
  // The option is selected, so its default action is the one that clears it.
  EXPECT_EQ(DescribeControl(option, manager).defaultAction, L"Uncheck");
  EXPECT_FALSE(IsAccessibleControl(decoration));
  delete view;
}

}  // namespace
}  // namespace DuiLib
