// The payload is checked against the digest the packer recorded before
// anything on the machine changes: a download cut short or a flipped byte is
// refused whole instead of half-installed.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kw {

// Resource type of a payload's digest: the SHA-256 of the payload in its
// standard form (as the decoder reads it), 32 bytes, under the payload's name.
// A resource of its own, inside the resource section: signing appends its
// certificate table after the image and does not disturb it.
inline constexpr wchar_t kPayloadDigestType[] = L"_7ZSHA256";
// The payload the installer extracts and checks.
inline constexpr wchar_t kPayloadName[] = L"APP.7Z";

enum class PayloadState {
  kIntact,   // read whole, and its digest is the recorded one
  kDamaged,  // short, unreadable, without a digest, or of another digest
  kAbsent,   // the installer carries no payload: nothing to check
};

// Reads payload `name` of `module` the way the extraction reads it. A set
// `stop` ends the reading early, with kDamaged: nobody waits for the answer.
PayloadState CheckPayload(HMODULE module, const wchar_t* name, const std::atomic<bool>* stop = nullptr);

const wchar_t* PayloadStateName(PayloadState state);

// CheckPayload on a thread of its own, started at construction, so that the
// window shows while the payload is read.
class PayloadCheck {
 public:
  PayloadCheck(HMODULE module, const wchar_t* name);
  PayloadCheck(const PayloadCheck&) = delete;
  PayloadCheck& operator=(const PayloadCheck&) = delete;

  // A run that ends before it needs the answer stops the reading.
  ~PayloadCheck();
  // Waits for the check to end.
  PayloadState Result();
  // `done` runs once with the result when the check has ended: at once, on
  // this thread, when it already has; otherwise on the checking thread.
  void WhenDone(std::function<void(PayloadState)> done);

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool finished_ = false;
  PayloadState state_ = PayloadState::kDamaged;
  std::function<void(PayloadState)> done_;
  std::thread thread_;
};

}  // namespace kw
