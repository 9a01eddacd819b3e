/*
 * Implements a progress bar as a label that maps value_ within [min_, max_] onto a filled part of
 * its rectangle. Skin attributes go through the table to the setters, and any the table lacks fall
 * back to CLabelUI. The value setter also refreshes the percentage text and notifies
 * accessibility. Painting first calls Normalize, so the range is at least one and the value lies
 * within it. FilledPart then turns the value into pixels, filling from the left when horizontal
 * and from the bottom when vertical. The fore colour is painted only for horizontal bars, and the
 * fore image is drawn through a dest modifier in unscaled skin units.
 */
#include "ui/progress.h"

#include <cstdio>

#include "ui/base/attribute_table.h"
#include "ui/paint_manager.h"
#include "ui/render.h"
#include "ui/window_access.h"

namespace DuiLib {

struct ProgressAttributes {
  static constexpr AttributeSetter<CProgressUI> kTable[] = {
      {L"hor", [](CProgressUI& p, std::wstring_view v) { p.SetHorizontal(ParseBool(v)); }},
      {L"min", [](CProgressUI& p, std::wstring_view v) { p.SetMinValue(ParseInt(v)); }},
      {L"max", [](CProgressUI& p, std::wstring_view v) { p.SetMaxValue(ParseInt(v)); }},
      {L"value", [](CProgressUI& p, std::wstring_view v) { p.SetValue(ParseInt(v)); }},
      {L"isstretchfore", [](CProgressUI& p, std::wstring_view v) { p.SetStretchForeImage(ParseBool(v)); }},
  };
};

CProgressUI::CProgressUI() {
  textStyle_ = DT_SINGLELINE | DT_CENTER;
  // The default height of 12 stays fixed unless the skin sets another.
  SetFixedHeight(12);
}

std::wstring_view CProgressUI::GetClassName() const { return L"ProgressUI"; }

void* CProgressUI::FindInterface(std::wstring_view name) {
  if (name == L"Progress") return this;
  return CLabelUI::FindInterface(name);
}

void CProgressUI::SetHorizontal(bool horizontal) {
  if (horizontal == horizontal_) return;
  horizontal_ = horizontal;
  Invalidate();
}

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  max_ = value;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  // A value outside the current range is dropped, not clamped, so min and max must be set before
  // value.
  if (value == value_ || value < min_ || value > max_) return;
  value_ = value;
  Invalidate();
  if (showText_) UpdateText();
  AccessibleValueChanged(this);
}

void CProgressUI::SetStretchForeImage(bool stretch) {
  if (stretch == stretchFore_) return;
  stretchFore_ = stretch;
  Invalidate();
}

void CProgressUI::SetShowText(bool show) {
  if (show == showText_) return;
  showText_ = show;
  if (showText_) UpdateText();
}

void CProgressUI::UpdateText() {
  // An empty or inverted range leaves the text unchanged and avoids dividing by zero.
  if (max_ <= min_) return;
  wchar_t text[32];
  // With min 0, max 200 and value 50, this computes 50 * 100.0 / 200 = 25 and writes "25%".
  std::swprintf(text, 32, L"%.0f%%", (value_ - min_) * 100.0 / (max_ - min_));
  SetText(text);
}

void CProgressUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // A value that NamesStyle accepts, or a name missing from the table, is handled by CLabelUI.
  if (NamesStyle(value) ||
      !ApplyFromTable<CProgressUI>(ProgressAttributes::kTable, *this, name, value))
    CLabelUI::SetAttribute(name, value);
}

void CProgressUI::Normalize() {
  // With min 5 and max 5, max becomes 6, so FilledPart always divides by at least 1.
  if (min_ >= max_) max_ = min_ + 1;
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

RECT CProgressUI::FilledPart() const {
  // The range is widened to long long so that max_ - min_ cannot overflow int.
  const long long range = static_cast<long long>(max_) - min_;
  const int width = itemRect_.right - itemRect_.left;
  const int height = itemRect_.bottom - itemRect_.top;
  if (horizontal_) {
    // With width 200, min 0, max 100 and value 30, filled = 200 * 30 / 100 = 60 pixels from the
    // left.
    const int filled = static_cast<int>(width * (static_cast<long long>(value_) - min_) / range);
    return RECT{0, 0, filled, height};
  }
  // With height 100, max 100 and value 30, top = 70 * 100 / 100 = 70, so the part spans from 70 to
  // the bottom.
  const int top = static_cast<int>((static_cast<long long>(max_) - value_) * height / range);
  return RECT{0, top, width, height};
}

void CProgressUI::PaintForeColor(HDC dc) {
  Normalize();
  // A zero fore colour or a vertical bar paints no colour fill.
  if (foreColor_ == 0 || !horizontal_) return;
  const RECT part = FilledPart();
  const RECT fill{itemRect_.left, itemRect_.top, itemRect_.left + part.right, itemRect_.bottom};
  if (fill.right > fill.left) CRenderEngine::DrawColor(dc, fill, GetAdjustColor(foreColor_));
}

void CProgressUI::PaintForeImage(HDC dc) {
  Normalize();
  if (foreImage_.empty() || !manager_) return;
  // Back to skin units: the descriptor's dest is scaled again when parsed.
  const RECT part = FilledPart();
  const int l = 0;
  // The offsets are relative to the control, so the left edge is 0 and the vertical part starts at
  // its top.
  const int t = manager_->Unscale(part.top);
  const int r = l + manager_->Unscale(part.right - part.left);
  const int b = t + manager_->Unscale(part.bottom - part.top);
  wchar_t modifier[128];
  // Stretched, the whole image is squeezed into the filled part. Otherwise a same-sized source
  // crops the image to it.
  if (stretchFore_) std::swprintf(modifier, 128, L"dest='%d,%d,%d,%d'", l, t, r, b);
  else std::swprintf(modifier, 128, L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", l, t, r, b, l, t, r, b);
  foreModifier_ = modifier;
  DrawImage(dc, foreImage_, foreModifier_);
}

}  // namespace DuiLib
