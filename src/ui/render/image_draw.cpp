/*
 * Copies a loaded bitmap into a DC along the blits that PlanImageBlits plans for the destination,
 * source, layout and paint area, with the bitmap selected into a memory DC while it draws. Each
 * blit uses AlphaBlend when per-pixel alpha or a fade is asked for and blending is available,
 * BitBlt when the source and destination sizes match, and StretchBlt otherwise.
 */
#include "ui/render/image_draw.h"

#include "ui/render/system_libraries.h"

namespace DuiLib {

bool DrawImageEntry(HDC dc, const ImageEntry& image, const ImageDrawParams& params) {
  if (!dc || !image.bitmap) return false;
  kw::UniqueMemoryDc memory(CreateCompatibleDC(dc));
  if (!memory) return false;
  kw::Selection selected(memory.Get(), image.bitmap.Get());
  // SelectObject reports failure as null or HGDI_ERROR, and the draw is abandoned in either case.
  if (!selected.Previous() || selected.Previous() == HGDI_ERROR) return false;
  // Constant opacity needs blending even for opaque pixels.
  const bool blended = (params.alphaBlend || params.fade < 255) && HasAlphaBlend();
  const BLENDFUNCTION function{AC_SRC_OVER, 0, params.fade, AC_SRC_ALPHA};
  // COLORONCOLOR is set only for the copy paths and restored after them. An oldMode of 0 leaves
  // the mode alone.
  const int oldMode = blended ? 0 : SetStretchBltMode(dc, COLORONCOLOR);
  for (const ImageBlit& b : PlanImageBlits(params.dest, params.source, params.layout, params.paint)) {
    const int dw = b.dest.Width(), dh = b.dest.Height(), sw = b.source.Width(), sh = b.source.Height();
    if (blended) {
      AlphaBlendPixels(dc, b.dest.left, b.dest.top, dw, dh, memory.Get(), b.source.left, b.source.top, sw, sh,
                       function);
    } else if (dw == sw && dh == sh) {
      BitBlt(dc, b.dest.left, b.dest.top, dw, dh, memory.Get(), b.source.left, b.source.top, SRCCOPY);
    } else {
      StretchBlt(dc, b.dest.left, b.dest.top, dw, dh, memory.Get(), b.source.left, b.source.top, sw, sh, SRCCOPY);
    }
  }
  if (oldMode) SetStretchBltMode(dc, oldMode);
  return true;
}

}  // namespace DuiLib
