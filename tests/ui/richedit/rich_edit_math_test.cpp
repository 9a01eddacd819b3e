// The rich edit's arithmetic and rules.
#include <gtest/gtest.h>

#include "ui/base/rich_edit_math.h"

namespace {

using namespace DuiLib;

// A height of -14 or 14 at 96 dpi gives 210 twips, so the sign is dropped: 14 / 96 inch × 1440 =
// 210. A dpi of 0 yields 0 instead of dividing by it.
TEST(RichEditMath, Units) {
  struct Case {
    long height;
    int dpi;
    long twips;
  } const cases[] = {{-14, 96, 210}, {-21, 144, 210}, {-18, 120, 216}, {14, 96, 210}, {-14, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(TwipsFromFontHeight(c.height, c.dpi), c.twips) << c.height << "@" << c.dpi;
  EXPECT_EQ(HimetricFromPixels(96, 96), 2540);
  // 300 × 2540 / 144 is 5291.67, so the result is truncated, not rounded.
  EXPECT_EQ(HimetricFromPixels(300, 144), 5291);
  EXPECT_EQ(HimetricFromPixels(10, 0), 0);
}

TEST(RichEditMath, DisplayRatioDpi) {
  struct Case {
    double ratio;
    int dpi;
  } const cases[] = {{0.5, 0}, {1.0, 0}, {1.25, 120}, {1.5, 144}, {1.6, 144}, {1.75, 168}, {2.0, 192}, {3.0, 192}};
  // Ratios up to 1.0 give 0, 1.6 falls back to 144, and 3.0 stays at 192, the largest step listed.
  for (const Case& c : cases) EXPECT_EQ(DpiFromDisplayRatio(c.ratio), c.dpi) << c.ratio;
}

TEST(RichEditMath, TextRectIsTheItemMinusInsetAndPadding) {
  // The path field at 150 %: padding 15,8,0,8 scaled to 23,12,0,12.
  EXPECT_EQ(TextRectOf({0, 0, 750, 51}, {}, {23, 12, 0, 12}), (IntRect{23, 12, 750, 39}));
  // Inset and padding add up per side: left 10 + 1 + 5 = 16, top 20 + 2 + 6 = 28, right 110 − 3 −
  // 7 = 100, bottom 60 − 4 − 8 = 48.
  EXPECT_EQ(TextRectOf({10, 20, 110, 60}, {1, 2, 3, 4}, {5, 6, 7, 8}), (IntRect{16, 28, 100, 48}));
  // Padding larger than the control leaves an empty rect, never an inverted one.
  EXPECT_EQ(TextRectOf({0, 0, 20, 10}, {}, {15, 8, 15, 8}), (IntRect{15, 8, 15, 8}));
}

TEST(RichEditMath, ReturnRule) {
  struct Case {
    // Without Ctrl the engine gets Return whenever wantReturn is set. With Ctrl it gets it only
    // when wantReturn and wantCtrlReturn are both set.
    bool wantReturn, wantCtrlReturn, ctrl, engine;
  } const cases[] = {
      {false, false, false, false}, {false, true, true, false}, {true, true, false, true},
      {true, true, true, true},     {true, false, true, false}, {true, false, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReturnGoesToEngine(c.wantReturn, c.wantCtrlReturn, c.ctrl), c.engine)
        << c.wantReturn << c.wantCtrlReturn << c.ctrl;
}

TEST(RichEditMath, MenuGreying) {
  struct Case {
    // With read-only set, cut, paste and clear are greyed. Copy follows the selection, and select
    // all stays enabled in every case.
    bool undo, redo, readOnly, selection;
    // enabled: undo, redo, cut, copy, paste, clear, select all
    bool enabled[7];
  } const cases[] = {
      {false, false, false, false, {false, false, false, false, true, false, true}},
      {true, true, false, true, {true, true, true, true, true, true, true}},
      {true, false, true, true, {true, false, false, true, false, false, true}},
      {false, true, true, false, {false, true, false, false, false, false, true}},
  };
  const EditCommand order[] = {EditCommand::Undo,  EditCommand::Redo,  EditCommand::Cut,      EditCommand::Copy,
                               EditCommand::Paste, EditCommand::Clear, EditCommand::SelectAll};
  for (const Case& c : cases) {
    const auto items = EditMenuItems(c.undo, c.redo, c.readOnly, c.selection);
    int command = 0;
    for (const EditMenuItem& item : items) {
      // Separators carry EditCommand::None and are skipped, so command counts only the seven real
      // entries.
      if (item.command == EditCommand::None) continue;
      // Stops before order and enabled are read past their seven slots.
      ASSERT_LT(command, 7);
      EXPECT_EQ(item.command, order[command]);
      EXPECT_EQ(item.enabled, c.enabled[command]) << static_cast<int>(item.command);
      ++command;
    }
    EXPECT_EQ(command, 7);
    // Separators sit at indices 2 and 7, and index 8 holds select all.
    EXPECT_EQ(items[2].command, EditCommand::None);
    EXPECT_EQ(items[7].command, EditCommand::None);
  }
  // Each label carries an ampersand before its mnemonic letter.
  EXPECT_EQ(EditMenuItems(false, false, false, false)[0].text, L"撤销(&U)");
  EXPECT_EQ(EditMenuItems(false, false, false, false)[8].text, L"全选(&A)");
}

}  // namespace
