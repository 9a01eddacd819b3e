/*
 * Draws or measures control text through GDI+ when the paint manager is layered or asks for GDI+
 * text. Otherwise, or when the GDI+ draw fails, it uses CRenderEngine.
 */
#include "ui/text_draw.h"

#include "ui/paint_manager.h"
#include "ui/render.h"
#include "ui/render/render_gdiplus.h"
#include "ui/skin/ui_process.h"

namespace DuiLib {

bool UsesGdiPlusText(const CPaintManagerUI* manager) {
  return manager && (manager->IsLayered() || manager->IsUseGdiplusText());
}

void DrawControlText(HDC dc, CPaintManagerUI* manager, RECT& rect, std::wstring_view text, DWORD color, int font,
                     UINT style, bool isEdit) {
  if (!dc) return;
  const bool measuring = (style & DT_CALCRECT) != 0;
  // Measuring edit-control text always goes to CRenderEngine.
  if (UsesGdiPlusText(manager) && !(measuring && isEdit)) {
    GdiPlusTextStyle gdiplus;
    gdiplus.argb = color;
    gdiplus.font = manager->GetFont(font);
    gdiplus.format = style;
    gdiplus.renderingHint = manager->GetGdiplusTextRenderingHint();
    gdiplus.drawTwice = manager->IsTextRenderDouble();
    if (UiProcess().GdiPlusText().DrawText(dc, rect, text, gdiplus)) return;
  }
  // This path clears the middle-ellipsis flag.
  CRenderEngine::DrawText(dc, manager, rect, text, color, font, style & ~kTextMiddleEllipsis);
}

}  // namespace DuiLib
