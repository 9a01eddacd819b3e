/*
 * Draws an anti-aliased focus ring, with an optional one-pixel halo, straight into the paint
 * manager's offscreen pixel buffer after a paint. DoPostPaint takes the focused control's rect.
 * ScaledStyle merges the skin style with the control's own attribute and scales the lengths to the
 * window. DrawFocusRing measures each pixel's signed distance to the control's rounded rect to
 * weigh how much of the ring and halo bands it covers. FocusRingBounds gives the area that both
 * drawing and invalidation use.
 */
#include "ui/focus_indicator.h"

#include <algorithm>
#include <cmath>

#include "ui/paint_manager.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

// Signed distance from (x, y) to a rounded rectangle, positive outside.
double RoundedRectDistance(double x, double y, const RECT& rect, double radius) {
  // The radius is clamped to half the shorter side. For rect 0,0,100,40 with radius 3, the point
  // (50,-2) gives qx -47 and qy 5, so outside is 5 and the distance is 5 - 3 = 2: two pixels above
  // the top edge.
  const double halfWidth = (rect.right - rect.left) / 2.0;
  const double halfHeight = (rect.bottom - rect.top) / 2.0;
  radius = std::clamp(radius, 0.0, std::min(halfWidth, halfHeight));
  const double qx = std::abs(x - (rect.left + halfWidth)) - (halfWidth - radius);
  const double qy = std::abs(y - (rect.top + halfHeight)) - (halfHeight - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// How much of a one-pixel footprint centred at distance d lies in [from, to].
double BandCoverage(double d, double from, double to) {
  // The pixel's footprint is [d-0.5, d+0.5]. For example, d 2.3 over the band [2, 4] covers 2.8 -
  // 2 = 0.8.
  return std::max(0.0, std::min(to, d + 0.5) - std::max(from, d - 0.5));
}

void Blend(std::uint32_t& pixel, std::uint32_t argb, double coverage) {
  // The colour's alpha is multiplied by the coverage, capped at 1 because the two halo bands are
  // summed, and used to mix each channel. The alpha channel's source is a full 255, so drawn
  // pixels move toward opaque.
  const double alpha = (argb >> 24) / 255.0 * std::min(coverage, 1.0);
  if (alpha <= 0) return;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double source = shift == 24 ? 255.0 : ((argb >> shift) & 0xFF);
    const double below = (pixel >> shift) & 0xFF;
    const double mixed = source * alpha + below * (1 - alpha);
    out |= static_cast<std::uint32_t>(std::lround(std::clamp(mixed, 0.0, 255.0))) << shift;
  }
  pixel = out;
}

}  // namespace

// Keys are matched exactly and unknown ones are ignored; a repeated key's last value wins. Width
// is clamped to 1..8, gap to -8..8 and round to 0..64, all before any scaling.
FocusRingStyle ParseFocusRingStyle(std::wstring_view list, FocusRingStyle base) {
  for (const KeyValue& pair : ParseQuotedPairs(list)) {
    if (pair.key == L"color") base.color = ParseColor(pair.value);
    else if (pair.key == L"halo") base.halo = ParseColor(pair.value);
    else if (pair.key == L"width") base.width = std::clamp(ParseInt(pair.value), 1, 8);
    else if (pair.key == L"gap") base.gap = std::clamp(ParseInt(pair.value), -8, 8);
    else if (pair.key == L"round") base.round = std::clamp(ParseInt(pair.value), 0, 64);
  }
  return base;
}

RECT FocusRingBounds(const RECT& control, const FocusRingStyle& style) {
  // A negative gap does not shrink the area. The defaults (gap 2, width 2) give reach 6, which
  // covers the ring's outer edge at 4, the halo out to 5 and half a pixel of anti-aliasing.
  const int reach = std::max(0, style.gap) + style.width + 2;  // halo and anti-aliasing
  return RECT{control.left - reach, control.top - reach, control.right + reach, control.bottom + reach};
}

void DrawFocusRing(std::uint32_t* pixels, int width, int height, const RECT& control, const RECT& clip,
                   const FocusRingStyle& style) {
  const RECT bounds = FocusRingBounds(control, style);
  RECT area{};
  const RECT whole{0, 0, width, height};
  // Nothing is drawn unless the bounds meet both the paint clip and the buffer.
  if (!IntersectRect(&area, &bounds, &clip) || !IntersectRect(&area, &area, &whole)) return;
  const double inner = style.gap;
  const double outer = style.gap + style.width;
  // The halo is one pixel wide on each side of the ring, or absent when its alpha is zero.
  const double halo = (style.halo >> 24) ? 1.0 : 0.0;
  for (LONG y = area.top; y < area.bottom; ++y) {
    // The row offset is computed in size_t, so large buffers do not overflow int arithmetic.
    std::uint32_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (LONG x = area.left; x < area.right; ++x) {
      // Distances are taken at pixel centres. Pixels more than a pixel beyond the bands are
      // skipped.
      const double d = RoundedRectDistance(x + 0.5, y + 0.5, control, style.round);
      if (d < inner - halo - 1 || d > outer + halo + 1) continue;
      if (halo > 0) {
        Blend(row[x], style.halo, BandCoverage(d, inner - halo, inner) + BandCoverage(d, outer, outer + halo));
      }
      // The ring is blended after the halo, so the ring covers the halo where both reach.
      Blend(row[x], style.color, BandCoverage(d, inner, outer));
    }
  }
}

void CFocusIndicator::ShowCues() {
  // Only the first call repaints; later calls find the cues already shown.
  if (cuesShown_) return;
  cuesShown_ = true;
  InvalidateRing(owner_.GetFocus());
}

FocusRingStyle CFocusIndicator::ScaledStyle(CControlUI* control) const {
  FocusRingStyle style;
  // Defaults come first, then the skin's FocusIndicator style, then the control's own list, each
  // layer replacing only the keys it names.
  if (const std::wstring* skin = owner_.GetStyle(L"FocusIndicator")) style = ParseFocusRingStyle(*skin, style);
  if (control) {
    const std::wstring own = control->GetCustomAttribute(L"focusindicator");
    if (!own.empty()) style = ParseFocusRingStyle(own, style);
  }
  // Scaling comes after the clamps of ParseFocusRingStyle, so scaled lengths can pass those
  // bounds. The width is kept at least 1.
  style.width = std::max(1, owner_.Scale(style.width));
  style.gap = owner_.Scale(style.gap);
  style.round = owner_.Scale(style.round);
  return style;
}

void CFocusIndicator::InvalidateRing(CControlUI* control) {
  if (!control || !cuesShown_) return;
  owner_.Invalidate(FocusRingBounds(control->GetPos(), ScaledStyle(control)));
}

void CFocusIndicator::DoPostPaint(HDC dc, const RECT& paintRect) {
  CControlUI* focus = owner_.GetFocus();
  if (!cuesShown_ || !focus || !focus->IsVisible()) return;
  // Only controls that take input show it (a view that holds the focus does not).
  if (!(focus->GetControlFlags() & UIFLAG_TABSTOP) && !focus->IsTabSupport()) return;
  const COffscreenSurface& surface = owner_.GetOffscreenSurface();
  // The ring is drawn only when painting into the manager's offscreen surface, whose pixels are
  // written directly.
  if (dc != surface.Dc() || !surface.Pixels()) return;
  GdiFlush();  // GDI's pending drawing lands before the pixels are touched
  DrawFocusRing(surface.Pixels(), surface.Width(), surface.Height(), focus->GetPos(), paintRect, ScaledStyle(focus));
}

}  // namespace DuiLib
