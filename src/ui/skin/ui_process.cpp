#include "ui/skin/ui_process.h"

namespace DuiLib {

CUiProcess::CUiProcess() = default;

CUiProcess::~CUiProcess() {
  // Explicit, because the warm-up thread may still use GDI+ text and the
  // skin source until the warm-up has gone.
  warmUp_.object.reset();
  windows_.object.reset();
  sharedImages_.object.reset();
  controls_.object.reset();
  resources_.object.reset();
  gdiPlusText_.object.reset();
}

CUiProcess& CUiProcess::Get() {
  static CUiProcess process;
  return process;
}

}  // namespace DuiLib
