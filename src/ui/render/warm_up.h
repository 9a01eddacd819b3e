// Start-up work the first frame does not wait for, done on a thread of its
// own while the window is being created: GDI+'s font set (whose first font
// costs milliseconds on some systems) and the DPI query's library. Whoever
// needs one of them first waits for the whole. Libraries that register
// window classes as they load (the rich-edit engine, the common controls)
// are not warmed up here: they load on the window thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/handles.h"

namespace DuiLib {

class CWarmUp {
 public:
  using Work = std::function<void()>;

  // The framework's own work.
  CWarmUp();
  // `early` runs from Start, `deferred` from ReleaseDeferred (tests give their own).
  CWarmUp(Work early, Work deferred);
  // Waits for what runs, up to kDestroyWait; past that leaves it running.
  ~CWarmUp();
  CWarmUp(const CWarmUp&) = delete;
  CWarmUp& operator=(const CWarmUp&) = delete;

  // Starts the thread once; later calls do nothing.
  void Start();
  // Starts the work held back for after the first frame, once.
  void ReleaseDeferred();
  // Returns when the work is done, the deferred part included.
  void Wait();

  static constexpr std::chrono::milliseconds kDestroyWait{10000};

 private:
  // Whether a part's work is done, shared with its thread (which outlives
  // the object only if the destructor gave up on it).
  struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  struct Part {
    Work work;
    std::thread thread;
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
  };
  static void StartOrRun(Part& part);

  // Called on the window thread only.
  bool started_ = false;
  bool deferredStarted_ = false;
  Part early_;
  Part deferred_;
};

}  // namespace DuiLib
