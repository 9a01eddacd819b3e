// Decodes an archive's solid blocks ahead of the walk that writes their
// files: on threads of its own, in the order the walk needs them, while the
// walk writes the files of the block before. Under Wine every file costs
// several server round trips; with decoding on other threads the two
// overlap instead of adding up.
#pragma once
#include <7z.h>
#include <7zTypes.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kw {

// Decoded blocks held at once (being decoded, waiting or being written) stay
// within this many bytes; one block alone may be larger (it is decoded
// whole, as it always was).
inline constexpr std::size_t kDecodedBlocksBudget = 128u << 20;

// A block as the walk sees it: decoded whole, or, while it is still being
// decoded, as far as the item it waits for.
struct DecodedBlock {
  SRes result = SZ_OK;  // the decode's failure, once it has ended
  const Byte* bytes = nullptr;
  std::size_t size = 0;
  // The first item of the block whose CRC does not match, or ~0u.
  UInt32 firstBadItem = ~0u;
};

// Take waits for the block's decode to end.
inline constexpr UInt32 kWholeBlock = ~0u;

// No threads of its own: the walk decodes each block when it takes it.
inline constexpr unsigned kNoDecodingThreads = ~0u;

class BlockDecoder {
 public:
  // `stream` is the stream the archive was opened from; its reads are
  // serialised between the decoding threads. `threads` 0: one per processor.
  // (Where no thread can be made, the walk decodes each block itself.)
  BlockDecoder(const CSzArEx& db, ISeekInStreamPtr stream, std::size_t budget = kDecodedBlocksBudget,
               unsigned threads = 0);
  // Stops decoding (a block being decoded fails at its next read) and waits.
  ~BlockDecoder();
  BlockDecoder(const BlockDecoder&) = delete;
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  // Waits for block `folder` (the one taken last, or the next in archive
  // order after it): until its decode has ended, or, given an `item` of it,
  // until that item's bytes are decoded and checked against its CRC (or the
  // decode has ended before that). The bytes stay valid until Release(folder).
  DecodedBlock Take(UInt32 folder, UInt32 item = kWholeBlock);
  // The walk is done with `folder`: its memory goes, a later block may start.
  void Release(UInt32 folder);

  unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }
  // Seconds the decoding threads spent decoding, all together.
  double DecodeSeconds() const;
  // The most decoded bytes held at once.
  std::size_t PeakBytes() const { return peakBytes_; }

 private:
  struct Slot;
  void Run();
  void Decode(Slot& slot);
  // Counts the slot's bytes as held, decodes it with `lock` released, and
  // marks it ready.
  void DecodeHeld(Slot& slot, std::unique_lock<std::mutex>& lock);
  SRes DecodeInto(Slot& slot, ILookInStreamPtr look);
  // The decoding thread has `readyBytes` of the slot final: the items within
  // them are checked, and the walk hears of them.
  static void OnReady(void* slot, std::size_t readyBytes);
  void Ready(Slot& slot, std::size_t readyBytes);
  std::size_t BlockBytes(UInt32 folder) const;

  const CSzArEx& db_;
  ISeekInStreamPtr stream_;
  std::size_t budget_;
  std::mutex readMutex_;  // the shared stream's position

  mutable std::mutex mutex_;
  std::condition_variable changed_;      // for the decoding threads: a block taken or released
  std::condition_variable walkChanged_;  // for the walk: what it waits for is there
  std::vector<std::unique_ptr<Slot>> slots_;  // by folder index
  UInt32 nextToStart_ = 0;
  std::size_t heldBytes_ = 0;
  std::size_t peakBytes_ = 0;
  unsigned decoding_ = 0;
  bool stop_ = false;
  std::atomic<bool> stopReads_{false};
  std::int64_t decodeTicks_ = 0;
  std::vector<std::thread> threads_;

  friend struct LockedRead;
};

}  // namespace kw
