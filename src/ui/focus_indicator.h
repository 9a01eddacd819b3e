// The keyboard focus drawn by the framework: an anti-aliased rounded ring
// around the focused control, with a thin halo on both sides so that it
// shows on light and dark backgrounds alike. As in Windows dialogs it shows
// once the keyboard has been used in the window, not after mouse clicks only.
//
// The skin styles it with a style named "FocusIndicator" and a control may
// override it with its attribute "focusindicator", both lists of
// key='value': color, halo (colour, 0 for none), width, gap (from the
// control's edge outwards; negative inwards), round (corner radius at the
// control's edge). Lengths are unscaled and follow the window's DPI.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "ui/control.h"

namespace DuiLib {

struct FocusRingStyle {
  std::uint32_t color = 0xFF0A5FB4;  // ARGB
  std::uint32_t halo = 0xFFFFFFFF;
  int width = 2;
  int gap = 2;
  int round = 3;
};

// `list` over `base`: keys it names replace the base's values.
FocusRingStyle ParseFocusRingStyle(std::wstring_view list, FocusRingStyle base = {});

// Draws the ring for `control` (item rect in pixels) into a 32-bit
// premultiplied top-down pixel buffer, clipped to `clip`. Lengths of `style`
// are already scaled.
void DrawFocusRing(std::uint32_t* pixels, int width, int height, const RECT& control, const RECT& clip,
                   const FocusRingStyle& style);

// The area the ring of `style` may touch around `control`.
RECT FocusRingBounds(const RECT& control, const FocusRingStyle& style);

// A control outside the tree, painted after it by the manager (post-paint).
class CFocusIndicator : public CControlUI {
 public:
  explicit CFocusIndicator(CPaintManagerUI& manager) : owner_(manager) {}

  void ShowCues();
  bool CuesShown() const { return cuesShown_; }
  // Repaints where the ring of `control` is or was.
  void InvalidateRing(CControlUI* control);
  void DoPostPaint(HDC dc, const RECT& paintRect) override;

 private:
  FocusRingStyle ScaledStyle(CControlUI* control) const;

  CPaintManagerUI& owner_;
  bool cuesShown_ = false;
};

}  // namespace DuiLib
