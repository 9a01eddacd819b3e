/*
 * Pure conversions and rules behind the rich edit control: font heights to twips and pixels to
 * HIMETRIC through a DPI, a DPI picked from a display ratio, the text rect after inset and
 * padding, the Return-key rule and the context menu's items with their enabled flags.
 */
#include "ui/base/rich_edit_math.h"

#include <cstdlib>

#include "ui/base/skin_texts.h"

namespace DuiLib {

long TwipsFromFontHeight(long logicalHeight, int dpi) {
  if (dpi <= 0) return 0;
  // Character heights are negative; a positive (cell) height is taken as it is.
  const long height = logicalHeight < 0 ? -logicalHeight : logicalHeight;
  // An inch is 1440 twips, so a height of -16 at 96 DPI gives 16 * 1440 / 96 = 240; multiplying
  // before dividing keeps the integer result exact where it can be.
  return height * 1440 / dpi;
}

long HimetricFromPixels(long pixels, int dpi) {
  if (dpi <= 0) return 0;
  return pixels * 2540 / dpi;
}

int DpiFromDisplayRatio(double ratio) {
  // Thresholds are tested from the highest down, so a ratio of 1.6 passes 2.0 and 1.75 and returns
  // 144, while exactly 1.0 reaches the final 0.
  if (ratio >= 2.0) return 192;
  if (ratio >= 1.75) return 168;
  if (ratio >= 1.5) return 144;
  if (ratio > 1.0) return 120;
  return 0;
}

IntRect TextRectOf(const IntRect& item, const IntRect& inset, const IntRect& padding) {
  IntRect rect{item.left + inset.left + padding.left, item.top + inset.top + padding.top,
               item.right - inset.right - padding.right, item.bottom - inset.bottom - padding.bottom};
  // Inset and padding wider than the item collapse the rect to zero width at its left edge instead
  // of inverting it.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  return rect;
}

bool ReturnGoesToEngine(bool wantReturn, bool wantCtrlReturn, bool ctrlDown) {
  if (!wantReturn) return false;
  if (ctrlDown && !wantCtrlReturn) return false;
  return true;
}

std::array<EditMenuItem, kEditMenuItemCount> EditMenuItems(bool canUndo, bool canRedo, bool readOnly,
                                                           bool hasSelection) {
  return {{
      {EditCommand::Undo, SkinText(TextId::kMenuUndo), canUndo},
      {EditCommand::Redo, SkinText(TextId::kMenuRedo), canRedo},
      {EditCommand::None, L"", true},
      {EditCommand::Cut, SkinText(TextId::kMenuCut), !readOnly && hasSelection},
      {EditCommand::Copy, SkinText(TextId::kMenuCopy), hasSelection},
      {EditCommand::Paste, SkinText(TextId::kMenuPaste), !readOnly},
      {EditCommand::Clear, SkinText(TextId::kMenuClear), !readOnly && hasSelection},
      {EditCommand::None, L"", true},
      {EditCommand::SelectAll, SkinText(TextId::kMenuSelectAll), true},
  }};
}

}  // namespace DuiLib
