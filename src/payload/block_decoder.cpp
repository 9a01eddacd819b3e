#include "payload/block_decoder.h"

#include <windows.h>

#include <7zCrc.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "payload/accepted_coders.h"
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
  BlockDecoder* owner = nullptr;
  UInt32 folder = 0;
  State state = State::kWaiting;
  std::size_t bytes = 0;  // counted against the budget from the start of its decode
  Byte* owned = nullptr;
  DecodedBlock block;
  UInt32 nextToCheck = 0;  // the decoding thread's own: the first item not yet checked
  // Under the lock: the items before this one are decoded and checked (the
  // bad one, if any, is block.firstBadItem).
  UInt32 checkedEnd = 0;
  UInt32 waitedItem = kWholeBlock;  // the item the walk waits for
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
    slot->owner = this;
    slot->folder = folder;
    slot->nextToCheck = db.FolderToFile[folder];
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
  walkChanged_.notify_all();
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
  const SRes result = DecodeInto(slot, &look.vt);
  const std::int64_t spent = Ticks() - started;
  std::lock_guard<std::mutex> lock(mutex_);
  slot.block.result = result;
  decodeTicks_ += spent;
}

SRes BlockDecoder::DecodeInto(Slot& slot, ILookInStreamPtr look) {
  const UInt64 unpacked = SzAr_GetFolderUnpackSize(&db_.db, slot.folder);
  if (unpacked != static_cast<std::size_t>(unpacked)) return SZ_ERROR_MEM;
  const std::size_t size = static_cast<std::size_t>(unpacked);
  if (size != 0) {
    slot.owned = static_cast<Byte*>(ISzAlloc_Alloc(&kDecoderAlloc, size));
    if (!slot.owned) return SZ_ERROR_MEM;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.block.bytes = slot.owned;
    slot.block.size = size;
  }
  return SzAr_DecodeFolderInSteps(&db_.db, slot.folder, look, db_.dataPos, slot.owned, size, &kDecoderAlloc,
                                  &BlockDecoder::OnReady, &slot);
}

void BlockDecoder::OnReady(void* slot, std::size_t readyBytes) {
  Slot& ready = *static_cast<Slot*>(slot);
  ready.owner->Ready(ready, readyBytes);
}

void BlockDecoder::Ready(Slot& slot, std::size_t readyBytes) {
  // The items' own CRCs, here rather than on the walk's thread, as soon as
  // their bytes are final.
  const UInt32 folder = slot.folder;
  const UInt32 end = std::min(db_.FolderToFile[folder + 1], db_.NumFiles);
  const UInt64 base = db_.UnpackPositions[db_.FolderToFile[folder]];
  const std::size_t size = slot.block.size;  // set by this thread
  UInt32 i = slot.nextToCheck, bad = ~0u;
  for (; i < end; ++i) {
    if (db_.FileToFolder[i] != folder) continue;
    const UInt64 offset = db_.UnpackPositions[i] - base;
    const UInt64 length = db_.UnpackPositions[i + 1] - db_.UnpackPositions[i];
    if (offset > size || length > size - offset) continue;  // the walk refuses it
    if (offset + length > readyBytes) break;
    if (SzBitWithVals_Check(&db_.CRCs, i) &&
        CrcCalc(slot.owned + offset, static_cast<size_t>(length)) != db_.CRCs.Vals[i]) {
      bad = i;
      i = end;  // nothing after it is needed
      break;
    }
  }
  if (i == slot.nextToCheck) return;
  slot.nextToCheck = i;
  std::lock_guard<std::mutex> lock(mutex_);
  slot.checkedEnd = i;
  if (bad != ~0u) slot.block.firstBadItem = bad;
  if (slot.waitedItem != kWholeBlock && slot.waitedItem < i) walkChanged_.notify_all();
}

DecodedBlock BlockDecoder::Take(UInt32 folder, UInt32 item) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto at = std::find_if(slots_.begin(), slots_.end(), [folder](const std::unique_ptr<Slot>& slot) {
    return slot->folder == folder && slot->state != Slot::State::kReleased;
  });
  if (at == slots_.end()) return DecodedBlock{SZ_ERROR_FAIL, nullptr, 0, ~0u};
  Slot& slot = **at;
  if (threads_.empty() && slot.state == Slot::State::kWaiting) {
    // Without threads of its own the walk decodes each block when it needs it.
    nextToStart_ = static_cast<UInt32>(at - slots_.begin()) + 1;
    DecodeHeld(slot, lock);
  }
  slot.waitedItem = item;
  walkChanged_.wait(lock, [&slot, item] {
    return slot.state == Slot::State::kReady || (item != kWholeBlock && item < slot.checkedEnd);
  });
  slot.waitedItem = kWholeBlock;
  DecodedBlock seen = slot.block;
  if (slot.state != Slot::State::kReady) seen.result = SZ_OK;  // not ended yet
  return seen;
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
