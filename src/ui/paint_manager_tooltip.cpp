// Tooltips of the paint manager: one tracking tooltip window per window,
// shown for the control the mouse hovers over when it has a tooltip.
#include "ui/control.h"
#include "ui/paint_manager_rooms.h"
#include "ui/render/system_libraries.h"
#include "ui/render.h"

namespace DuiLib {

// Keeps one tracking tooltip window per paint manager, created on the first ShowTooltip and
// registered once as a tool identified by the host window. Each show refreshes the text,
// rectangle, width and colours, places the tip below the cursor and activates tracking.
// HideTooltip only deactivates the tip, while DestroyTooltip releases the window. Both clear
// lastHoverTarget_.
void CPaintManagerUI::ShowTooltip(CControlUI* control) {
  if (!tooltipWindow_) {
    InitCommonControlsOnce();
    tooltipWindow_.Reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                         WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, GetModuleHandleW(nullptr),
                                         nullptr));
    // If creation fails, nothing is shown, and the next call tries again.
    if (!tooltipWindow_) return;
    tooltipInfo_ = TOOLINFOW{};
    // The version-1 size is used, the smallest form of the structure the tooltip control accepts.
    tooltipInfo_.cbSize = TTTOOLINFOW_V1_SIZE;
    tooltipInfo_.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    tooltipInfo_.hwnd = window_;
    tooltipInfo_.uId = reinterpret_cast<UINT_PTR>(window_);
    tooltipText_ = control->GetToolTip();
    // lpszText points into the member tooltipText_, so the buffer outlives the messages that read
    // it.
    tooltipInfo_.lpszText = tooltipText_.data();
    tooltipInfo_.rect = control->GetPos();
    ::SendMessageW(tooltipWindow_.Get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tooltipInfo_));
  }
  // The text is reassigned on every show, so lpszText is reset to the new buffer.
  tooltipText_ = control->GetToolTip();
  tooltipInfo_.lpszText = tooltipText_.data();
  tooltipInfo_.rect = control->GetPos();
  HWND tip = tooltipWindow_.Get();
  ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
  ::SendMessageW(tip, TTM_SETTIPBKCOLOR, ToColorRef(tooltipBkColor_), 0);
  ::SendMessageW(tip, TTM_SETTIPTEXTCOLOR, ToColorRef(tooltipTextColor_), 0);
  ::SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tooltipInfo_));
  // The tip is placed 20 pixels below the cursor in screen coordinates.
  POINT cursor{};
  GetCursorPos(&cursor);
  ::SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(cursor.x, cursor.y + 20));
  ::SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tooltipInfo_));
}

void CPaintManagerUI::HideTooltip() {
  if (tooltipWindow_) {
    ::SendMessageW(tooltipWindow_.Get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tooltipInfo_));
  }
  // Clearing the hover target makes the next hover show a tooltip again, even for the same
  // control.
  lastHoverTarget_ = nullptr;
}

void CPaintManagerUI::DestroyTooltip() {
  tooltipWindow_.Reset();
  lastHoverTarget_ = nullptr;
}

}  // namespace DuiLib
