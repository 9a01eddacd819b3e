// Process state and the message loop of the paint manager: the skin source,
// the live managers, plug-ins, the global DPI, the loop and its
// pre-translation, and what goes at shutdown. The state itself belongs to
// CUiProcess (ui_process.h).
#include <algorithm>
#include <vector>

#include "ui/render/image_types.h"
#include "ui/paint_manager_rooms.h"
#include "ui/skin/resource_settings.h"
#include "ui/render/warm_up.h"

namespace DuiLib {

using rooms::SharedState;

// Gives static access to process-wide paint manager state. The resource calls pass straight to the
// DuiLib free functions, while the manager list, plug-in creators, global DPI and style tables
// live in the SharedWindowState that rooms::SharedState reaches through UiProcess().Windows().
// MessageLoop pumps the thread's queue and first offers each message to TranslateMessage, which
// tries the owning managers' accelerators and pre-message handlers before normal translation and
// dispatch. SetAllDPI and TranslateMessage walk a copy of the manager list. Shutdown waits for the
// warm-up work before it empties the shared image caches and style tables.
void CPaintManagerUI::SetResourceInstance(HINSTANCE instance) { DuiLib::SetResourceInstance(instance); }

HINSTANCE CPaintManagerUI::GetResourceInstance() {
  HINSTANCE instance = DuiLib::GetResourceInstance();
  // With no instance set, resources come from the executable's own module.
  return instance ? instance : GetModuleHandleW(nullptr);
}

void CPaintManagerUI::SetResourcePath(std::wstring_view path) { DuiLib::SetResourcePath(path); }

std::wstring CPaintManagerUI::GetResourcePath() { return DuiLib::GetResourcePath(); }

void CPaintManagerUI::SetResourceArchive(const void* data, std::size_t size, std::wstring_view password) {
  DuiLib::SetResourceArchive(data, size, password);
}

bool CPaintManagerUI::ResourceArchiveHasEntry(std::wstring_view name) { return DuiLib::ResourceArchiveHasEntry(name); }

bool CPaintManagerUI::IsArchiveMode() { return UiProcess().Resources().IsArchiveMode(); }

const std::vector<CPaintManagerUI*>& CPaintManagerUI::GetPaintManagers() { return SharedState().managers; }

void CPaintManagerUI::AddPlugin(PluginCreator creator) {
  // A null creator is dropped, so every stored creator can be called.
  if (creator) SharedState().plugins.push_back(creator);
}

const std::vector<PluginCreator>& CPaintManagerUI::GetPlugins() { return SharedState().plugins; }

int CPaintManagerUI::GetGlobalDpi() { return SharedState().globalDpi; }

int CPaintManagerUI::MessageLoop() {
  MSG message{};
  // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // After WM_QUIT, wParam holds the code given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

bool CPaintManagerUI::TranslateMessage(const MSG* message) {
  if (!message->hwnd) return false;
  MSG copy = *message;
  // A child window's message may belong to any manager whose window contains it, while a top-level
  // window's message belongs only to the manager of that exact window.
  const bool child = (GetWindowLongW(message->hwnd, GWL_STYLE) & WS_CHILD) != 0;
  // The list may change while handlers run: walk a copy.
  const std::vector<CPaintManagerUI*> managers = SharedState().managers;
  for (CPaintManagerUI* manager : managers) {
    const bool owns = child ? (manager->window_ == message->hwnd || IsChild(manager->window_, message->hwnd))
                            : manager->window_ == message->hwnd;
    if (!owns) continue;
    if (manager->TranslateAccelerator(&copy)) return true;
    LRESULT result = 0;
    if (manager->PreMessageHandler(copy.message, copy.wParam, copy.lParam, result)) return true;
    // For a top-level window the first owner decides, but for a child the walk goes on so that
    // managers of enclosing windows also get the message.
    if (!child) return false;
  }
  return false;
}

void CPaintManagerUI::Shutdown() {
  // The image caches are cleared only after the warm-up has been waited for.
  UiProcess().WarmUp().Wait();
  UiProcess().SharedImages().images.clear();
  UiProcess().SharedImages().descriptors.clear();
  SharedState().tables = CStyleTables{};
}

void CPaintManagerUI::SetAllDPI(int dpi) {
  const std::vector<CPaintManagerUI*> managers = SharedState().managers;
  for (CPaintManagerUI* manager : managers) manager->SetDPI(dpi);
  // The global value is stored last, after every existing manager has been switched.
  SharedState().globalDpi = dpi;
}

SharedWindowState& CUiProcess::Windows() {
  // The shared window state is created on first use.
  return windows_.Get([] { return Own<SharedWindowState>(); });
}

}  // namespace DuiLib
