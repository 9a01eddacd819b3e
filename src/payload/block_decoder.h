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

// One decoded block, handed to the walk.
struct DecodedBlock {
  SRes result = SZ_OK;
  const Byte* bytes = nullptr;
  std::size_t size = 0;
  // The first item of the block whose CRC does not match, or ~0u.
  UInt32 firstBadItem = ~0u;
};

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

  // Waits for block `folder`, which must be the next one in archive order
  // after the last one taken. Valid until Release(folder).
  const DecodedBlock& Take(UInt32 folder);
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
  void DecodeInto(Slot& slot, ILookInStreamPtr look);
  std::size_t BlockBytes(UInt32 folder) const;

  const CSzArEx& db_;
  ISeekInStreamPtr stream_;
  std::size_t budget_;
  std::mutex readMutex_;  // the shared stream's position

  mutable std::mutex mutex_;
  std::condition_variable changed_;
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
