/*
 * Hashes the payload resource as its decoder stream reads it, then compares the byte count with
 * the resource's size and the SHA-256 with the recorded digest resource; PayloadCheck runs that on
 * its own thread, publishes the state under its mutex, wakes Result waiters and hands the state
 * once to a WhenDone callback.
 */
#include "payload/payload_check.h"

#include <cstring>
#include <vector>

#include "core/module_resource.h"
#include "core/trace.h"
#include "payload/digest.h"
#include "payload/signature.h"
#include "payload/sources.h"

namespace kw {

namespace {

// One mebibyte per read: a payload of 2.5 MiB takes three reads with data and a fourth that
// returns 0.
constexpr std::size_t kReadPiece = 1u << 20;

}  // namespace

PayloadState CheckPayload(HMODULE module, const wchar_t* name, const std::atomic<bool>* stop) {
  ResourceSource source;
  if (!source.Load(module, name)) return PayloadState::kAbsent;
  ResourceBytes recorded;
  // Exactly 32 bytes are required, because the final memcmp reads digest->size() bytes from it.
  if (FindModuleResource(module, name, kPayloadDigestType, recorded) != ResourceStatus::kFound ||
      recorded.size != sizeof(Sha256Digest)) {
    DebugTrace(L"payload check: no digest recorded for %s\r\n", name);
    return PayloadState::kDamaged;
  }
  ResourceBytes payload;
  FindModuleResource(module, name, kPayloadResourceType, payload);

  const ISeekInStreamPtr stream = source.Stream();
  if (!stream) return PayloadState::kDamaged;
  Sha256 hash;
  std::vector<unsigned char> piece(kReadPiece);
  std::uint64_t total = 0;
  for (;;) {
    // Checked before each piece, so a destructor waits for at most one more read.
    if (stop && stop->load()) return PayloadState::kDamaged;
    size_t got = piece.size();
    if (stream->Read(stream, piece.data(), &got) != SZ_OK) {
      DebugTrace(L"payload check: read failed after %I64u bytes\r\n", total);
      return PayloadState::kDamaged;
    }
    if (got == 0) break;
    hash.Update(piece.data(), got);
    total += got;
  }
  // A stream shorter or longer than the stored resource is damaged whatever its hash.
  if (total != payload.size) {
    DebugTrace(L"payload check: %I64u of %u bytes\r\n", total, static_cast<unsigned>(payload.size));
    return PayloadState::kDamaged;
  }
  const std::optional<Sha256Digest> digest = hash.Finish();
  if (!digest) {
    DebugTrace(L"payload check: no SHA-256 provider\r\n");
    return PayloadState::kDamaged;
  }
  return std::memcmp(digest->data(), recorded.data, digest->size()) == 0 ? PayloadState::kIntact
                                                                         : PayloadState::kDamaged;
}

const wchar_t* PayloadStateName(PayloadState state) {
  switch (state) {
    case PayloadState::kIntact: return L"intact";
    case PayloadState::kAbsent: return L"absent";
    case PayloadState::kDamaged: break;
  }
  return L"damaged";
}

// thread_ is the last member, so the flag, mutex and callback slot are built before the lambda can
// use them.
PayloadCheck::PayloadCheck(HMODULE module, const wchar_t* name)
    : thread_([this, module, name] {
        // The window's first frame comes first where there is one processor.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        const ULONGLONG started = GetTickCount64();
        const PayloadState state = CheckPayload(module, name, &stop_);
        DebugTrace(L"payload check: %s in %u ms\r\n", PayloadStateName(state),
                   static_cast<unsigned>(GetTickCount64() - started));
        // The callback is taken under the lock and run after it, so a WhenDone racing the end
        // either stores it here or sees finished_ and runs it itself.
        std::function<void(PayloadState)> done;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          state_ = state;
          finished_ = true;
          done = std::move(done_);
        }
        ended_.notify_all();
        if (done) done(state);
      }) {}

PayloadCheck::~PayloadCheck() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

PayloadState PayloadCheck::Result() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return finished_; });
  return state_;
}

void PayloadCheck::WhenDone(std::function<void(PayloadState)> done) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!finished_) {
    done_ = std::move(done);
    return;
  }
  const PayloadState state = state_;
  lock.unlock();
  done(state);
}

}  // namespace kw
