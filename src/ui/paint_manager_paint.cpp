// Painting of the paint manager: layout when due, the offscreen surface, the
// control tree and native child windows painted into it, and the result
// pushed to the window (a copy, or per-pixel alpha for a layered window).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/handles.h"
#include "core/trace.h"
#include "ui/control.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager_rooms.h"
#include "ui/render.h"
#include "ui/shadow.h"
#include "ui/render/warm_up.h"

namespace DuiLib {

namespace {

// GDI output carries no alpha: what a native window printed is opaque.
void MakePrintedPixelsOpaque(COffscreenSurface& print) {
  // Any pixel that is not 0 gets full alpha. A pixel that is exactly 0 stays transparent.
  for (int y = 0; y < print.Height(); ++y) {
    std::uint32_t* row = print.Row(y);
    std::for_each(row, row + print.Width(), [](std::uint32_t& pixel) {
      if (pixel != 0) pixel |= 0xFF000000u;
    });
  }
}

// Outlines the painted area in red; it is used only when showDirty_ is set.
void FrameDirtyArea(HDC dc, const RECT& area) {
  kw::UniqueBrush red(CreateSolidBrush(RGB(255, 0, 0)));
  FrameRect(dc, &area, red.Get());
}

}  // namespace

bool CPaintManagerUI::HandlePaint() {
  if (!root_) {
    kw::PaintScope paint(window_);
    // With no root, the update area is filled black inside BeginPaint and EndPaint.
    FillRect(paint.Get(), &paint.Info().rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return true;
  }
  RECT area{};
  std::optional<kw::PaintScope> paint;
  if (layered_) {
    RECT update{};
    // For a layered window, updates accumulate in layeredUpdate_. Validating the window stops
    // repeated WM_PAINT messages, since the result is pushed by UpdateLayeredWindow.
    if (GetUpdateRect(window_, &update, FALSE)) UnionRect(&layeredUpdate_, &layeredUpdate_, &update);
    ValidateRect(window_, nullptr);
    area = layeredUpdate_;
  } else {
    paint.emplace(window_);
    area = paint->Info().rcPaint;
  }
  if (IsRectEmpty(&area)) return true;

  RECT client{};
  GetClientRect(window_, &client);
  bool rootLaidOut = false;
  // False means the root was dropped during windowinit, so nothing is painted.
  if (!LayoutIfNeeded(client, area, rootLaidOut)) return true;
  // Pending focus is applied after layout, so the control already has its position.
  if (focusNeeded_) {
    focusNeeded_ = false;
    if (focusPending_) SetFocus(std::exchange(focusPending_, nullptr));
  }
  if (layered_) {
    const LONG exStyle = GetWindowLongW(window_, GWL_EXSTYLE);
    // UpdateLayeredWindow needs WS_EX_LAYERED, so the style is added if it is missing.
    if (!(exStyle & WS_EX_LAYERED)) SetWindowLongW(window_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    // Adds what layeredUpdate_ gained during layout, then clips the area to the client.
    UnionRect(&area, &area, &layeredUpdate_);
    layeredUpdate_ = RECT{};
    IntersectRect(&area, &area, &client);
  }
  if (!PrepareSurface(client, area)) return true;
  PaintInto(surface_.Dc(), area);
  // A layered window has no paint DC; PushToWindow does not use one in that case.
  PushToWindow(paint ? paint->Get() : nullptr, area);
  AfterPaint(rootLaidOut);
  return true;
}

bool CPaintManagerUI::LayoutIfNeeded(const RECT& client, RECT& area, bool& rootLaidOut) {
  if (!needUpdate_) return true;
  needUpdate_ = false;
  if (IsRectEmpty(&client)) return true;
  // A root that needs layout is laid out whole. The surface is dropped so a new one is made at the
  // current size.
  if (root_->IsUpdateNeeded()) {
    surface_.Release();
    // The inset shrinks the root inside a layered window. For example, a 400x300 client with 10 on
    // every side places the root at (10,10)-(390,290).
    RECT rootRect = client;
    if (layered_) {
      rootRect.left += layeredInset_.left;
      rootRect.top += layeredInset_.top;
      rootRect.right -= layeredInset_.right;
      rootRect.bottom -= layeredInset_.bottom;
    }
    root_->SetPos(rootRect, true);
    rootLaidOut = true;
  } else {
    // Stale controls are collected first and laid out after the walk, so SetPos does not change
    // the tree while it is walked. Each one is checked again because an earlier SetPos may already
    // have laid it out.
    std::vector<CControlUI*> stale;
    root_->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
          if (c->IsUpdateNeeded()) static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
          return nullptr;
        },
        &stale, UIFIND_VISIBLE | UIFIND_ME_FIRST);
    for (CControlUI* control : stale) {
      if (control->IsUpdateNeeded()) control->SetPos(control->GetPos(), true);
    }
  }
  if (firstLayout_) {
    firstLayout_ = false;
    // windowinit is sent once; its handler may drop the root.
    SendNotify(root_, L"windowinit");
    if (!root_) return false;
  }
  if (layered_ && layeredChanged_) {
    // New layered settings: this pass draws the whole window.
    layeredChanged_ = false;
    area = client;
  }
  // The shadow follows the window after every layout pass.
  shadow_->Update(window_);
  return true;
}

bool CPaintManagerUI::PrepareSurface(const RECT& client, RECT& area) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // A size change recreates the surface. If that fails, the frame is skipped.
  if (!surface_.Matches(width, height)) {
    if (!surface_.Create(paintDc_.Get(), width, height)) {
      surface_.Release();
      return false;
    }
    if (layered_) area = client;  // a new surface holds nothing yet
  }
  // The painted area starts transparent: alpha must not pile up.
  for (int y = std::max(0L, area.top); y < std::min<LONG>(height, area.bottom); ++y) {
    std::uint32_t* row = surface_.Row(y);
    std::fill(row + std::max(0L, area.left), row + std::min<LONG>(width, area.right), 0u);
  }
  return true;
}

void CPaintManagerUI::PaintInto(HDC offscreen, const RECT& area) {
  CRenderClip clip;
  CRenderClip::GenerateClip(offscreen, area, clip);
  inPaint_ = true;
  root_->Paint(offscreen, area, nullptr);
  if (layered_) PrintNativeWindows(offscreen, area);
  // A copy is walked because DoPostPaint may change postPaint_.
  for (CControlUI* control : std::vector<CControlUI*>(postPaint_)) control->DoPostPaint(offscreen, area);
  inPaint_ = false;
}

void CPaintManagerUI::PrintNativeWindows(HDC offscreen, const RECT& area) {
  // Child windows that no longer exist are removed from the map during the walk.
  for (auto it = nativeWindows_.begin(); it != nativeWindows_.end();) {
    HWND child = it->second;
    if (!IsWindow(child)) {
      it = nativeWindows_.erase(it);
      continue;
    }
    ++it;
    RECT childRect{};
    GetWindowRect(child, &childRect);
    // Converts the child's screen rectangle to this window's client coordinates.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&childRect), 2);
    RECT overlap{};
    if (!IsWindowVisible(child) || !IntersectRect(&overlap, &childRect, &area)) continue;
    COffscreenSurface print;
    // The print surface is the child's size, and the result is copied to the child's position.
    if (!print.Create(offscreen, childRect.right - childRect.left, childRect.bottom - childRect.top)) continue;
    ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(print.Dc()),
                   PRF_CHECKVISIBLE | PRF_CHILDREN | PRF_CLIENT | PRF_OWNED);
    MakePrintedPixelsOpaque(print);
    BitBlt(offscreen, childRect.left, childRect.top, print.Width(), print.Height(), print.Dc(), 0, 0, SRCCOPY);
  }
}

void CPaintManagerUI::PushToWindow(HDC windowDc, const RECT& area) {
  HDC offscreen = surface_.Dc();
  if (!layered_) {
    // Only the painted area is copied, at the same coordinates, in the window and on the surface.
    BitBlt(windowDc, area.left, area.top, area.right - area.left, area.bottom - area.top, offscreen, area.left,
           area.top, SRCCOPY);
    if (showDirty_) FrameDirtyArea(windowDc, area);
    return;
  }
  // A layered window gets its alpha fixed, then the whole surface is pushed at the window's screen
  // position. opacity_ is applied as constant alpha on top of the per-pixel alpha.
  FixLayeredAlpha(area);
  if (showDirty_) FrameDirtyArea(offscreen, area);
  RECT window{};
  GetWindowRect(window_, &window);
  POINT destination{window.left, window.top};
  SIZE size{surface_.Width(), surface_.Height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity_, AC_SRC_ALPHA};
  UpdateLayeredWindow(window_, nullptr, &destination, &size, offscreen, &source, 0, &blend, ULW_ALPHA);
}

void CPaintManagerUI::AfterPaint(bool rootLaidOut) {
  // Runs only after the first completed paint.
  if (++completedPaints_ == 1) {
    kw::DebugTrace(L"first frame %lu ms after the process started", kw::MillisecondsSinceProcessStart());
    // What the first frame did not need may load now, and the window may do
    // what it put off until it was seen.
    UiProcess().WarmUp().ReleaseDeferred();
    PostMessageW(window_, rooms::kMsgAfterFirstFrame, 0, 0);
    if (root_) SendNotify(root_, L"firstframe", 0, 0, true);
  }
  // Controls hear windowsize only after a paint that laid out the root.
  if (rootLaidOut && root_) SendNotify(root_, L"windowsize", 0, 0, true);
}

// With a layered image, each pixel takes its alpha from the mask at the same x and y, and 0
// outside the mask. The color channels are premultiplied by that alpha: alpha 128 and red 200 give
// 200 * 128 / 255 = 100. Without a mask, pixels with no alpha but some color are made opaque, and
// the rest are left unchanged.
void CPaintManagerUI::FixLayeredAlpha(const RECT& area) {
  const int width = surface_.Width();
  const int height = surface_.Height();
  const ImageEntry* mask = layeredImage_.empty() ? nullptr : GetImageEx(layeredImage_);
  for (int y = std::max(0L, area.top); y < std::min<LONG>(height, area.bottom); ++y) {
    std::uint32_t* row = surface_.Row(y);
    for (int x = std::max(0L, area.left); x < std::min<LONG>(width, area.right); ++x) {
      std::uint32_t& pixel = row[x];
      if (mask && mask->bits) {
        const std::uint32_t alpha =
            (x < mask->width && y < mask->height) ? (mask->bits[y * mask->width + x] >> 24) : 0u;
        const auto scale = [alpha](std::uint32_t channel) { return channel * alpha / 255u; };
        pixel = (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) | (scale((pixel >> 8) & 0xFF) << 8) |
                scale(pixel & 0xFF);
      } else if ((pixel >> 24) == 0 && (pixel & 0x00FFFFFFu) != 0) {
        pixel |= 0xFF000000u;  // GDI output carries no alpha
      }
    }
  }
}

}  // namespace DuiLib
