#include "ui/render/warm_up.h"

#include <system_error>

#include "core/system_dll.h"
#include "ui/render/render_gdiplus.h"
#include "ui/render/system_libraries.h"
#include "ui/skin/ui_process.h"

namespace DuiLib {

// The process's own (CUiProcess::WarmUp), started by its first paint manager.
CWarmUp& CUiProcess::WarmUp() {
  return warmUp_.Get([] { return Own<CWarmUp>(); });
}

CWarmUp::CWarmUp() {
  // Nothing here may load a library that registers window classes as it
  // loads (the rich-edit engine, the common controls): under Wine such a load
  // on this thread, holding the loader lock, and the window thread's own
  // window work could each wait for the other for good. Those load on the
  // window thread.
  early_.work = [] {
    UiProcess().GdiPlusText().WarmUp();
    // Loads Shcore, which the window asks for its monitor's DPI while it is created.
    QueryMonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  };
}

CWarmUp::CWarmUp(Work early, Work deferred) {
  early_.work = std::move(early);
  deferred_.work = std::move(deferred);
}

CWarmUp::~CWarmUp() {
  // The process's own goes at exit, under the C runtime's exit lock. The
  // work registers nothing for exit and unloads nothing, so waiting for it
  // is safe, and leaving it running while the exit tears down what it uses
  // is not; the bound only keeps an unforeseen wait from holding the exit.
  const auto deadline = std::chrono::steady_clock::now() + kDestroyWait;
  for (Part* part : {&early_, &deferred_}) {
    if (!part->thread.joinable()) continue;
    bool done = false;
    {
      std::unique_lock lock(part->progress->mutex);
      done = part->progress->changed.wait_until(lock, deadline, [&] { return part->progress->done; });
    }
    if (done) {
      part->thread.join();
    } else {
      part->thread.detach();
    }
  }
}

void CWarmUp::Start() {
  if (started_) return;
  started_ = true;
  StartOrRun(early_);
}

void CWarmUp::ReleaseDeferred() {
  if (!started_ || deferredStarted_) return;
  deferredStarted_ = true;
  StartOrRun(deferred_);
}

void CWarmUp::Wait() {
  ReleaseDeferred();
  for (Part* part : {&early_, &deferred_}) {
    if (part->thread.joinable()) part->thread.join();
  }
}

void CWarmUp::StartOrRun(Part& part) {
  if (!part.work) {
    std::lock_guard lock(part.progress->mutex);
    part.progress->done = true;
    return;
  }
  auto run = [work = std::move(part.work), progress = part.progress] {
    if (work) work();
    {
      std::lock_guard lock(progress->mutex);
      progress->done = true;
    }
    progress->changed.notify_all();
  };
  try {
    part.thread = std::thread(run);
  } catch (const std::system_error&) {
    run();  // no thread to spare: the same work, in line
  }
}

}  // namespace DuiLib
