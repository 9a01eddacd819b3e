#include "payload/block_decoder.h"

#include <windows.h>

#include <7zCrc.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "payload/allocator.h"
#include "payload/archive.h"

namespace kw {

namespace {

constexpr unsigned kMaxDecodingThreads = 8;

std::int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

// A decoding thread's own view of the shared stream: its own position, each
// read made under the decoder's read lock. A stop makes reads fail, which
// ends a decode in progress soon.
struct LockedRead {
  ISeekInStream vt;
  BlockDecoder* owner;
  const std::atomic<bool>* stop;
  Int64 position = 0;

  static SRes Read(ISeekInStreamPtr stream, void* buffer, size_t* size) {
    auto* self = const_cast<LockedRead*>(reinterpret_cast<const LockedRead*>(stream));
    if (self->stop->load(std::memory_order_relaxed)) {
      *size = 0;
      return SZ_ERROR_PROGRESS;
    }
    std::lock_guard<std::mutex> lock(self->owner->readMutex_);
    ISeekInStreamPtr base = self->owner->stream_;
    Int64 at = self->position;
    const SRes sought = base->Seek(base, &at, SZ_SEEK_SET);
    if (sought != SZ_OK) {
      *size = 0;
      return sought;
    }
    const SRes read = base->Read(base, buffer, size);
    self->position += static_cast<Int64>(*size);
    return read;
  }

  static SRes Seek(ISeekInStreamPtr stream, Int64* offset, ESzSeek origin) {
    auto* self = const_cast<LockedRead*>(reinterpret_cast<const LockedRead*>(stream));
    if (origin == SZ_SEEK_END) {
      std::lock_guard<std::mutex> lock(self->owner->readMutex_);
      ISeekInStreamPtr base = self->owner->stream_;
      const SRes result = base->Seek(base, offset, SZ_SEEK_END);
      if (result == SZ_OK) self->position = *offset;
      return result;
    }
    const Int64 target = origin == SZ_SEEK_CUR ? self->position + *offset : *offset;
    if (target < 0 || (origin != SZ_SEEK_SET && origin != SZ_SEEK_CUR)) return SZ_ERROR_PARAM;
    self->position = *offset = target;
    return SZ_OK;
  }
};

struct BlockDecoder::Slot {
  enum class State { kWaiting, kDecoding, kReady, kReleased };
  UInt32 folder = 0;
  State state = State::kWaiting;
  std::size_t bytes = 0;  // counted against the budget from the start of its decode
  Byte* owned = nullptr;
  DecodedBlock block;
  ~Slot() { ISzAlloc_Free(&kDecoderAlloc, owned); }
};

BlockDecoder::BlockDecoder(const CSzArEx& db, ISeekInStreamPtr stream, std::size_t budget, unsigned threads)
    : db_(db), stream_(stream), budget_(budget) {
  // The blocks that hold items, in the order the walk reaches them.
  UInt32 last = ~0u;
  for (UInt32 i = 0; i < db.NumFiles; ++i) {
    const UInt32 folder = db.FileToFolder[i];
    if (folder == ~0u || folder == last) continue;
    auto slot = std::make_unique<Slot>();
    slot->folder = folder;
    slots_.push_back(std::move(slot));
    last = folder;
  }
  if (threads == kNoDecodingThreads) return;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>({threads, kMaxDecodingThreads, static_cast<unsigned>(slots_.size())});
  try {
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the ones made decode alone, or Take decodes.
  }
}

BlockDecoder::~BlockDecoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    stopReads_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t BlockDecoder::BlockBytes(UInt32 folder) const {
  const UInt64 size = SzAr_GetFolderUnpackSize(&db_.db, folder);
  // (A block of 4 GiB or more fails its decode at once.)
  return static_cast<std::size_t>(std::min<UInt64>(size, SIZE_MAX / 4));
}

void BlockDecoder::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next block starts when it fits the budget beside those held, or
    // when nothing is held (a block larger than the budget goes alone).
    changed_.wait(lock, [this] {
      return stop_ || nextToStart_ >= slots_.size() ||
             heldBytes_ == 0 || heldBytes_ + BlockBytes(slots_[nextToStart_]->folder) <= budget_;
    });
    if (stop_ || nextToStart_ >= slots_.size()) return;
    DecodeHeld(*slots_[nextToStart_++], lock);
  }
}

void BlockDecoder::DecodeHeld(Slot& slot, std::unique_lock<std::mutex>& lock) {
  slot.state = Slot::State::kDecoding;
  slot.bytes = BlockBytes(slot.folder);
  heldBytes_ += slot.bytes;
  peakBytes_ = std::max(peakBytes_, heldBytes_);
  lock.unlock();
  Decode(slot);
  lock.lock();
  slot.state = Slot::State::kReady;
  changed_.notify_all();
}

void BlockDecoder::Decode(Slot& slot) {
  const std::int64_t started = Ticks();
  Byte lookBuffer[kLookAheadBytes];
  LockedRead read{{LockedRead::Read, LockedRead::Seek}, this, &stopReads_};
  CLookToRead2 look;
  LookToRead2_CreateVTable(&look, False);
  look.buf = lookBuffer;
  look.bufSize = sizeof lookBuffer;
  look.realStream = &read.vt;
  LookToRead2_INIT(&look);
  DecodeInto(slot, &look.vt);
  const std::int64_t spent = Ticks() - started;
  std::lock_guard<std::mutex> lock(mutex_);
  decodeTicks_ += spent;
}

void BlockDecoder::DecodeInto(Slot& slot, ILookInStreamPtr look) {
  const UInt32 folder = slot.folder;
  DecodedBlock& block = slot.block;
  const UInt64 unpacked = SzAr_GetFolderUnpackSize(&db_.db, folder);
  if (unpacked != static_cast<std::size_t>(unpacked)) {
    block.result = SZ_ERROR_MEM;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(unpacked);
  if (size != 0) {
    slot.owned = static_cast<Byte*>(ISzAlloc_Alloc(&kDecoderAlloc, size));
    if (!slot.owned) {
      block.result = SZ_ERROR_MEM;
      return;
    }
  }
  block.result = SzAr_DecodeFolder(&db_.db, folder, look, db_.dataPos, slot.owned, size, &kDecoderAlloc);
  if (block.result != SZ_OK) return;
  block.bytes = slot.owned;
  block.size = size;
  // The items' own CRCs, here rather than on the walk's thread.
  const UInt32 first = db_.FolderToFile[folder];
  const UInt32 end = db_.FolderToFile[folder + 1];
  const UInt64 base = db_.UnpackPositions[first];
  for (UInt32 i = first; i < end && i < db_.NumFiles; ++i) {
    if (db_.FileToFolder[i] != folder || !SzBitWithVals_Check(&db_.CRCs, i)) continue;
    const UInt64 offset = db_.UnpackPositions[i] - base;
    const UInt64 length = db_.UnpackPositions[i + 1] - db_.UnpackPositions[i];
    if (offset > size || length > size - offset) continue;  // the walk refuses it
    if (CrcCalc(slot.owned + offset, static_cast<size_t>(length)) != db_.CRCs.Vals[i]) {
      block.firstBadItem = i;
      return;
    }
  }
}

const DecodedBlock& BlockDecoder::Take(UInt32 folder) {
  static const DecodedBlock kMissing{SZ_ERROR_FAIL, nullptr, 0, ~0u};
  std::unique_lock<std::mutex> lock(mutex_);
  const auto at = std::find_if(slots_.begin(), slots_.end(), [folder](const std::unique_ptr<Slot>& slot) {
    return slot->folder == folder && slot->state != Slot::State::kReleased;
  });
  if (at == slots_.end()) return kMissing;
  Slot& slot = **at;
  if (threads_.empty() && slot.state == Slot::State::kWaiting) {
    // Without threads of its own the walk decodes each block when it needs it.
    nextToStart_ = static_cast<UInt32>(at - slots_.begin()) + 1;
    DecodeHeld(slot, lock);
  }
  changed_.wait(lock, [&slot] { return slot.state == Slot::State::kReady; });
  return slot.block;
}

void BlockDecoder::Release(UInt32 folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->folder != folder || slot->state != Slot::State::kReady) continue;
    ISzAlloc_Free(&kDecoderAlloc, slot->owned);
    slot->owned = nullptr;
    slot->block.bytes = nullptr;
    slot->state = Slot::State::kReleased;
    heldBytes_ -= slot->bytes;
    changed_.notify_all();
    return;
  }
}

double BlockDecoder::DecodeSeconds() const {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<double>(decodeTicks_) / static_cast<double>(frequency.QuadPart);
}

}  // namespace kw
