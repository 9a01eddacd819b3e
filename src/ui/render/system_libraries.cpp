/*
 * Reaches optional system DLL functions through pointers resolved once per process: AlphaBlend,
 * InitCommonControlsEx and GetDpiForMonitor. Each comes from a library loaded through
 * LoadSystemLibrary and never freed. Callers get false, 0 or a fallback DPI when a function is
 * missing.
 */
#include "ui/render/system_libraries.h"

#include <commctrl.h>

#include "core/handles.h"
#include "core/system_dll.h"
#include "ui/base/dpi_scale.h"

namespace DuiLib {

namespace {

using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// The lambda runs once, on the first call. Later calls, from any thread, return the stored pointer
// or null.
AlphaBlendFn AlphaBlendProc() {
  // Loaded for the life of the process.
  static AlphaBlendFn proc = [] {
    HMODULE module = kw::LoadSystemLibrary(L"msimg32.dll");
    return module ? reinterpret_cast<AlphaBlendFn>(reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")))
                  : nullptr;
  }();
  return proc;
}

}  // namespace

bool HasAlphaBlend() { return AlphaBlendProc() != nullptr; }

bool AlphaBlendPixels(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, int scx, int scy,
                      BLENDFUNCTION blend) {
  AlphaBlendFn proc = AlphaBlendProc();
  return proc && proc(dest, x, y, cx, cy, source, sx, sy, scx, scy, blend) != FALSE;
}

void InitCommonControlsOnce() {
  static const bool done = [] {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    HMODULE module = kw::LoadSystemLibrary(L"comctl32.dll");
    auto init = module ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")))
                       : nullptr;
    if (!init) return false;
    // ICC_WIN95_CLASSES registers the common control classes; a failure is not retried.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    return init(&controls) != FALSE;
  }();
  (void)done;
}

int QueryMonitorDpi(HMONITOR monitor) {
  using GetDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static GetDpiFn proc = [] {
    HMODULE module = kw::LoadSystemLibrary(L"Shcore.dll");
    return module ? reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetDpiForMonitor")))
                  : nullptr;
  }();
  // Returns 0 when GetDpiForMonitor does not exist and -1 when it fails; otherwise the horizontal
  // effective DPI.
  if (!proc) return 0;
  UINT x = 0;
  UINT y = 0;
  constexpr int kEffectiveDpi = 0;
  if (FAILED(proc(monitor, kEffectiveDpi, &x, &y))) return -1;
  return static_cast<int>(x);
}

MonitorDpi QueryWindowMonitorDpi(HWND window) {
  // A null window means the primary monitor, the one holding the point (0, 0).
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MonitorDpi result;
  int dpi = QueryMonitorDpi(monitor);
  if (dpi <= 0) {
    // queryFailed is set only when the call existed and failed. Either way the screen's logical
    // DPI stands in, or 96 without a screen DC.
    result.queryFailed = dpi < 0;
    const kw::WindowDc screen(nullptr);
    dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : 96;
  }
  result.dpi = SnapMonitorDpi(dpi);
  return result;
}

}  // namespace DuiLib
