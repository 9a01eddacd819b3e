// What the rooms of the paint manager (paint_manager*.cpp, see README) share
// and nobody else uses.
#pragma once
#include <windows.h>
#include <windowsx.h>

#include "ui/paint_manager.h"
#include "ui/skin/ui_process.h"

namespace DuiLib::rooms {

// A layered window is painted on this request: not every platform sends
// such a window WM_PAINT (Wine sends none).
constexpr UINT kMsgLayeredPaint = WM_APP + 2;
// Work that follows the first frame, posted so that the frame reaches the
// screen before it starts.
constexpr UINT kMsgAfterFirstFrame = WM_APP + 3;

inline POINT PointFromLParam(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

inline SharedWindowState& SharedState() { return UiProcess().Windows(); }

// The default GUI font as a font entry (paint_manager_fonts.cpp).
std::unique_ptr<FontEntry> SystemFontEntry();

}  // namespace DuiLib::rooms
