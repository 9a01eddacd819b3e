/*
 * Implements a text label. It keeps a DrawText style bitmask, colors, a font id and padding, and
 * maps skin attributes onto its setters through a static table. Setters that can change the
 * measured size call MarkEstimateDirty, and EstimateSize measures the text with DrawControlText
 * only for auto-sized axes. EstimateSize caches the result until it is marked dirty or the
 * available size changes. Painting shrinks the item rect by the padding and draws with the enabled
 * or disabled color, falling back to the manager's defaults.
 */
#include "ui/label.h"

#include <array>
#include <string>

#include "ui/base/attribute_table.h"
#include "ui/paint_manager.h"
#include "ui/render/render_gdiplus.h"
#include "ui/text_draw.h"

namespace DuiLib {

namespace {

// This is a substring test: "left right" matches both words.
bool Contains(std::wstring_view text, std::wstring_view word) { return text.find(word) != std::wstring_view::npos; }

RECT ToRect(const IntRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Sets the flag when on is true and clears it otherwise, leaving all other bits alone.
UINT WithFlag(UINT style, UINT flag, bool on) { return on ? style | flag : style & ~flag; }

}  // namespace

// Each setter reads the current textStyle_ and sends the result through SetTextStyle, so an
// unchanged style is a no-op and a changed one marks the estimate dirty.
struct LabelAttributes {
  // The checks run left, center, right in that order, so the last word present wins: "left right"
  // ends right-aligned.
  static void Align(CLabelUI& l, std::wstring_view v) {
    UINT s = l.textStyle_;
    if (Contains(v, L"left")) s &= ~(DT_CENTER | DT_RIGHT);
    if (Contains(v, L"center")) s = (s & ~DT_RIGHT) | DT_CENTER;
    if (Contains(v, L"right")) s = (s & ~DT_CENTER) | DT_RIGHT;
    l.SetTextStyle(s);
  }
  // DrawText honours DT_VCENTER and DT_BOTTOM only with DT_SINGLELINE. Every vertical alignment
  // here therefore forces single-line and drops word break, and "top" clears both vertical bits.
  static void VAlign(CLabelUI& l, std::wstring_view v) {
    UINT s = l.textStyle_;
    if (Contains(v, L"top")) s = (s & ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK)) | DT_SINGLELINE;
    if (Contains(v, L"vcenter")) s = (s & ~(DT_BOTTOM | DT_WORDBREAK)) | DT_VCENTER | DT_SINGLELINE;
    if (Contains(v, L"bottom")) s = (s & ~(DT_VCENTER | DT_WORDBREAK)) | DT_BOTTOM | DT_SINGLELINE;
    l.SetTextStyle(s);
  }
  // Turning this on replaces single-line with word break plus DT_EDITCONTROL; turning it off
  // restores single-line.
  static void WordBreak(CLabelUI& l, std::wstring_view v) {
    UINT s = l.textStyle_;
    if (ParseBool(v)) s = (s & ~DT_SINGLELINE) | DT_WORDBREAK | DT_EDITCONTROL;
    else s = (s & ~(DT_WORDBREAK | DT_EDITCONTROL)) | DT_SINGLELINE;
    l.SetTextStyle(s);
  }
  // Text-style entries go through SetTextStyle. The shadow entries write their fields directly and
  // repaint. The switch-resource and rich-text entries only store their values, without
  // invalidating.
  static constexpr AttributeSetter<CLabelUI> kTable[] = {
      {L"align", Align},
      {L"valign", VAlign},
      {L"endellipsis", [](CLabelUI& l, std::wstring_view v) { l.SetTextStyle(WithFlag(l.textStyle_, DT_END_ELLIPSIS, ParseBool(v))); }},
      {L"midellipsis", [](CLabelUI& l, std::wstring_view v) { l.SetTextStyle(WithFlag(l.textStyle_, kTextMiddleEllipsis, ParseBool(v))); }},
      {L"wordbreak", WordBreak},
      {L"noprefix", [](CLabelUI& l, std::wstring_view v) { l.SetTextStyle(WithFlag(l.textStyle_, DT_NOPREFIX, ParseBool(v))); }},
      {L"font", [](CLabelUI& l, std::wstring_view v) { l.SetFont(ParseInt(v)); }},
      {L"textcolor", [](CLabelUI& l, std::wstring_view v) { l.SetTextColor(ParseColor(v)); }},
      {L"disabledtextcolor", [](CLabelUI& l, std::wstring_view v) { l.SetDisabledTextColor(ParseColor(v)); }},
      {L"textpadding", [](CLabelUI& l, std::wstring_view v) { l.SetTextPadding(ToRect(ParseRect(v))); }},
      {L"showhtml", [](CLabelUI& l, std::wstring_view v) { l.SetShowHtml(ParseBool(v)); }},
      {L"autocalcwidth", [](CLabelUI& l, std::wstring_view v) { l.SetAutoCalcWidth(ParseBool(v)); }},
      {L"autocalcheight", [](CLabelUI& l, std::wstring_view v) { l.SetAutoCalcHeight(ParseBool(v)); }},
      {L"shdowtext", [](CLabelUI& l, std::wstring_view v) { l.shadowText_ = ParseBool(v); l.Invalidate(); }},
      {L"shdowtextcolor", [](CLabelUI& l, std::wstring_view v) { l.shadowTextColor_ = ParseColor(v); l.Invalidate(); }},
      {L"shdowtextr", [](CLabelUI& l, std::wstring_view v) { l.shadowRadius_ = ParseInt(v); l.Invalidate(); }},
      {L"shdowtextr2", [](CLabelUI& l, std::wstring_view v) { l.shadowRadius2_ = ParseInt(v); l.Invalidate(); }},
      {L"shdowtextoffset", [](CLabelUI& l, std::wstring_view v) {
         // The parsed size is used as a POINT offset, with cx as x and cy as y.
         IntSize s = ParseSize(v);
         l.shadowOffset_ = POINT{s.cx, s.cy};
         l.Invalidate();
       }},
      {L"DisabledTextColorSwitchRes", [](CLabelUI& l, std::wstring_view v) { l.disabledTextColorSwitch_ = v; }},
      {L"RichText", [](CLabelUI& l, std::wstring_view v) { l.richText_ = ParseBool(v); }},
      {L"RichTextLineLimit", [](CLabelUI& l, std::wstring_view v) { l.richTextLineLimit_ = ParseInt(v); }},
  };
};

CLabelUI::CLabelUI() = default;

std::wstring_view CLabelUI::GetClassName() const { return L"LabelUI"; }

void* CLabelUI::FindInterface(std::wstring_view name) {
  if (name == L"Label") return this;
  return CControlUI::FindInterface(name);
}

// Only auto-sized labels ask the parent to lay out again, since a fixed-size label's layout does
// not depend on its text.
void CLabelUI::MarkEstimateDirty() {
  estimateDirty_ = true;
  if (autoCalcWidth_ || autoCalcHeight_) NeedParentUpdate();
}

// Equal text returns early, so the estimate stays cached.
void CLabelUI::SetText(std::wstring_view text) {
  if (text == text_) return;
  CControlUI::SetText(text);
  MarkEstimateDirty();
}

void CLabelUI::SetTextStyle(UINT style) {
  if (style == textStyle_) return;
  textStyle_ = style;
  MarkEstimateDirty();
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD color) {
  textColor_ = color;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
  disabledTextColor_ = color;
  Invalidate();
}

void CLabelUI::SetFont(int id) {
  font_ = id;
  MarkEstimateDirty();
  Invalidate();
}

RECT CLabelUI::GetTextPadding() const {
  // Padding is DPI-scaled by the manager only when attached and IsDPITextPadding is set; otherwise
  // the raw padding is returned.
  if (manager_ && IsDPITextPadding()) return manager_->ScaleRect(textPadding_);
  return textPadding_;
}

void CLabelUI::SetTextPadding(RECT padding) {
  textPadding_ = padding;
  MarkEstimateDirty();
  Invalidate();
}

void CLabelUI::SetShowHtml(bool show) {
  if (show == showHtml_) return;
  showHtml_ = show;
  MarkEstimateDirty();
  Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool on) {
  autoCalcWidth_ = on;
  MarkEstimateDirty();
}

void CLabelUI::SetAutoCalcHeight(bool on) {
  autoCalcHeight_ = on;
  MarkEstimateDirty();
}

// Example: a multi-line label with autoCalcWidth, available.cx 200 and text that wraps to 180
// pixels. The width is 180 + left + right padding, plus 4 when showHtml_ is set. Its height is
// then measured within that width. An axis with a fixed size or with auto-calc off keeps
// GetFixedWidth/GetFixedHeight, which may be 0.
SIZE CLabelUI::EstimateSize(SIZE available) {
  // When both fixed sizes are positive, nothing is measured or cached.
  if (fixedSize_.cx > 0 && fixedSize_.cy > 0) return SIZE{GetFixedWidth(), GetFixedHeight()};
  // A cache hit needs both a clean estimate and exactly the same available size.
  if (!estimateDirty_ && available.cx == lastAvailable_.cx && available.cy == lastAvailable_.cy) return lastEstimate_;
  SIZE size{GetFixedWidth(), GetFixedHeight()};
  const bool calcWidth = size.cx == 0 && autoCalcWidth_;
  const bool calcHeight = size.cy == 0 && autoCalcHeight_;
  if (manager_ && (calcWidth || calcHeight)) {
    const RECT padding = GetTextPadding();
    HDC dc = manager_->GetPaintDC();
    const int font = GetEstimateFont();
    if (!(textStyle_ & DT_SINGLELINE)) {
      // Horizontal alignment bits are removed, so measurement uses left-aligned text at x = 0.
      const UINT measure = (textStyle_ & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT;
      if (calcWidth) {
        // Width is measured within the available width and a tall 9999 box, so wrapping decides
        // the width.
        RECT r{0, 0, available.cx, 9999};
        DrawControlText(dc, manager_, r, text_, 0, font, measure);
        ++measureCount_;
        size.cx = r.right - r.left + padding.left + padding.right + (showHtml_ ? 4 : 0);
      }
      // Height is measured only once a positive width exists, whether fixed or just computed; with
      // width 0 and no auto width, the height stays 0.
      if (size.cy == 0 && autoCalcHeight_ && size.cx > 0) {
        RECT r{0, 0, size.cx, 9999};
        DrawControlText(dc, manager_, r, text_, 0, font, measure);
        ++measureCount_;
        size.cy = r.bottom - r.top + padding.top + padding.bottom;
      }
    } else {
      const FontEntry* info = manager_->GetFontInfo(font);
      // An unknown font id falls back to the manager's default font metrics.
      const int fontHeight = info ? info->metrics.tmHeight : manager_->GetDefaultFontInfo().metrics.tmHeight;
      // A single-line measure uses a wide box one font height plus 8 tall, and one measurement
      // serves both axes.
      RECT r{0, 0, 9999, fontHeight + 8};
      DrawControlText(dc, manager_, r, text_, 0, font, (textStyle_ & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
      ++measureCount_;
      if (calcWidth) size.cx = r.right - r.left + padding.left + padding.right;
      if (calcHeight) size.cy = r.bottom - r.top + padding.top + padding.bottom;
    }
  }
  // The result is cached even when nothing was measured, for example when no manager is attached.
  lastAvailable_ = available;
  lastEstimate_ = size;
  estimateDirty_ = false;
  return size;
}

// A value that names a style, or a name missing from the table, is passed to
// CControlUI::SetAttribute.
void CLabelUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (NamesStyle(value) ||
      !ApplyFromTable<CLabelUI>(LabelAttributes::kTable, *this, name, value))
    CControlUI::SetAttribute(name, value);
}

// A color of 0 counts as unset and takes the manager's default. manager_ is dereferenced here, and
// PaintText checks it before calling.
DWORD CLabelUI::EffectiveTextColor() const {
  if (IsEnabled()) return textColor_ != 0 ? textColor_ : manager_->GetDefaultFontColor();
  return disabledTextColor_ != 0 ? disabledTextColor_ : manager_->GetDefaultDisabledColor();
}

// Empty text draws nothing. The text rect is the item rect inset by padding on all four sides.
void CLabelUI::DrawLabelText(HDC dc, const RECT& padding, DWORD color, int font) {
  if (text_.empty()) return;
  RECT rect{itemRect_.left + padding.left, itemRect_.top + padding.top, itemRect_.right - padding.right,
            itemRect_.bottom - padding.bottom};
  DrawControlText(dc, manager_, rect, text_, color, font, textStyle_);
}

void CLabelUI::PaintText(HDC dc) {
  if (!manager_) return;
  DrawLabelText(dc, GetTextPadding(), EffectiveTextColor(), font_);
}

}  // namespace DuiLib
