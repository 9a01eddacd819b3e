// The one owner of what the UI framework keeps once per process: where skin
// files come from, the control classes, GDI+ text, the start-up warm-up, the
// images every window shares and what the paint managers share (the live
// managers, the global DPI, shared fonts, default attributes and styles).
// Each part is made on first use by the file that implements it (so a
// program that parses markup links no window code) and goes with the owner,
// the warm-up first. A test may build an owner of its own for fresh parts.
//
// Threads:
// - the window thread makes the owner and uses every part;
// - the warm-up thread (WarmUp) uses GdiPlusText and loads Shcore;
// - the image prefetch thread reads skin files through Resources (locked);
// - no other thread touches the framework: the installer's worker reaches
//   the window through messages only.
// Parts are made under std::call_once, so a first use on any of these
// threads is safe; using a part is as thread-safe as that part says.
#pragma once
#include <memory>
#include <mutex>
#include <utility>

namespace DuiLib {

class CResourceSettings;
class CControlFactory;
class CGdiPlusText;
class CWarmUp;
struct ImageCaches;
struct SharedWindowState;

class CUiProcess {
 public:
  CUiProcess();
  // The warm-up goes first (it waits for its thread, with a bound), then the
  // window state, the images, the control classes and the skin source.
  ~CUiProcess();
  CUiProcess(const CUiProcess&) = delete;
  CUiProcess& operator=(const CUiProcess&) = delete;

  // The process's own, made on first use and gone at exit.
  static CUiProcess& Get();

  // Each is defined in the file of its part.
  CResourceSettings& Resources();        // resource_settings.cpp
  CControlFactory& Controls();           // control_factory.cpp
  CGdiPlusText& GdiPlusText();           // render_gdiplus.cpp
  CWarmUp& WarmUp();                     // warm_up.cpp
  ImageCaches& SharedImages();           // paint_manager_images.cpp
  SharedWindowState& Windows();          // paint_manager.cpp

 private:
  // A part and the way it goes, named by the file that made it.
  template <class T>
  using Owned = std::unique_ptr<T, void (*)(T*)>;
  // Made with new, deleted with the owner (called where T is complete).
  template <class T, class... Args>
  static Owned<T> Own(Args&&... args) {
    return Owned<T>(new T(std::forward<Args>(args)...), [](T* object) { delete object; });
  }
  template <class T>
  struct Part {
    std::once_flag made;
    Owned<T> object{nullptr, nullptr};
    template <class Make>
    T& Get(Make make) {
      std::call_once(made, [&] { object = make(); });
      return *object;
    }
  };

  Part<CResourceSettings> resources_;
  Part<CControlFactory> controls_;
  Part<CGdiPlusText> gdiPlusText_;
  Part<ImageCaches> sharedImages_;
  Part<SharedWindowState> windows_;
  Part<CWarmUp> warmUp_;
};

// Shorthand for the process's owner.
inline CUiProcess& UiProcess() { return CUiProcess::Get(); }

}  // namespace DuiLib
