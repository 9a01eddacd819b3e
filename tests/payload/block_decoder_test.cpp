// Blocks decoded ahead on threads of their own: each block arrives whole and
// checked, in archive order, whatever the thread count, and the decoded
// blocks held at once stay within the budget (a block larger than the
// budget goes alone). A block is also handed out item by item while it is
// still being decoded.
#include <gtest/gtest.h>
#include <windows.h>

#include <7zCrc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "payload/archive.h"
#include "payload/block_decoder.h"
#include "payload/sources.h"
#include "payload_test_support.h"

namespace {

using namespace kwtest;

struct Opened {
  kw::FileSource source;
  kw::OpenedArchive archive;
};

// product_v1.7z: 240 files in several solid blocks (make_fixtures.py).
void OpenProduct(Opened& opened) {
  ASSERT_TRUE(opened.source.Open(FixtureFolder() + L"\\product_v1.7z"));
  ASSERT_EQ(opened.archive.Open(opened.source.Stream()), SZ_OK);
  ASSERT_GE(opened.archive.Db().db.NumFolders, 3u);
}

std::size_t BlockSize(const CSzArEx& db, UInt32 folder) {
  return static_cast<std::size_t>(SzAr_GetFolderUnpackSize(&db.db, folder));
}

TEST(BlockDecoder, DeliversEveryBlockWholeInOrderWithinTheBudget) {
  Opened opened;
  OpenProduct(opened);
  const CSzArEx& db = opened.archive.Db();
  std::size_t largest = 0, total = 0;
  for (UInt32 f = 0; f < db.db.NumFolders; ++f) {
    largest = std::max(largest, BlockSize(db, f));
    total += BlockSize(db, f);
  }
  struct Case {
    std::size_t budget;
    unsigned threads;
    std::size_t peakAtMost;
  };
  // One byte: one block at a time. Two of the largest: at most two. All.
  // Without threads: one at a time, whatever the budget.
  const Case cases[] = {{1, kw::kNoDecodingThreads, largest}, {total, kw::kNoDecodingThreads, largest},
                        {1, 1, largest}, {1, 4, largest}, {2 * largest, 2, 2 * largest},
                        {2 * largest, 4, 2 * largest}, {total, 1, total}, {total, 3, total}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", threads " << c.threads);
    kw::BlockDecoder blocks(db, opened.source.Stream(), c.budget, c.threads);
    if (c.threads == kw::kNoDecodingThreads) {
      EXPECT_EQ(blocks.Threads(), 0u);
    } else {
      EXPECT_GE(blocks.Threads(), 1u);
      EXPECT_LE(blocks.Threads(), c.threads);
    }
    for (UInt32 f = 0; f < db.db.NumFolders; ++f) {
      const kw::DecodedBlock& block = blocks.Take(f);
      ASSERT_EQ(block.result, SZ_OK);
      ASSERT_EQ(block.size, BlockSize(db, f));
      EXPECT_EQ(block.firstBadItem, ~0u);
      // Every item of the block is there, byte for byte.
      const UInt64 start = db.UnpackPositions[db.FolderToFile[f]];
      for (UInt32 i = db.FolderToFile[f]; i < db.FolderToFile[f + 1]; ++i) {
        if (db.FileToFolder[i] != f || !SzBitWithVals_Check(&db.CRCs, i)) continue;
        const UInt64 offset = db.UnpackPositions[i] - start;
        const size_t length = static_cast<size_t>(db.UnpackPositions[i + 1] - db.UnpackPositions[i]);
        ASSERT_EQ(CrcCalc(block.bytes + offset, length), db.CRCs.Vals[i]) << "item " << i;
      }
      blocks.Release(f);
    }
    EXPECT_LE(blocks.PeakBytes(), c.peakAtMost);
    EXPECT_GE(blocks.PeakBytes(), largest);
  }
}

// A walk that stops early (a full disk, say) ends the decoding threads,
// a decode in progress included, and frees what they held.
TEST(BlockDecoder, AWalkThatStopsEarlyEndsTheDecoding) {
  Opened opened;
  OpenProduct(opened);
  for (unsigned taken : {0u, 1u, 2u}) {
    SCOPED_TRACE(taken);
    kw::BlockDecoder blocks(opened.archive.Db(), opened.source.Stream(), kw::kDecodedBlocksBudget, 2);
    for (UInt32 f = 0; f < taken; ++f) ASSERT_EQ(blocks.Take(f).result, SZ_OK);
  }
}

// Item by item: each item's bytes are final and checked when the walk gets
// them, behind a branch converter too (it works a dictionary behind the
// decoder, over the bytes the decoder copies its matches from), and the
// block then ends whole and good. With decoding threads the first item
// comes while the rest of its block is still held back at the stream.
TEST(BlockDecoder, HandsOutEachItemCheckedWhileItsBlockIsStillBeingDecoded) {
  // LZMA2; LZMA2 behind BCJ and LZMA behind ARM, with a 64 KiB dictionary;
  // and arrangements decoded whole (BCJ2, Copy).
  for (const wchar_t* name : {L"product_v1.7z", L"bcj_stream.7z", L"arm_stream.7z", L"bcj2.7z", L"copy.7z"}) {
    for (unsigned threads : {kw::kNoDecodingThreads, 2u}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(name)) << ", threads " << threads);
      kw::FileSource source;
      ASSERT_TRUE(source.Open(FixtureFolder() + L"\\" + name));
      kw::OpenedArchive archive;
      ASSERT_EQ(archive.Open(source.Stream()), SZ_OK);
      const CSzArEx& db = archive.Db();
      // Reads past the middle of the first block wait for its first item.
      const bool steps = threads != kw::kNoDecodingThreads && std::wstring(name).find(L"stream") != std::wstring::npos;
      const UInt64 packStart = db.dataPos + db.db.PackPositions[db.db.FoStartPackStreamIndex[0]];
      const UInt64 packEnd = db.dataPos + db.db.PackPositions[db.db.FoStartPackStreamIndex[1]];
      std::atomic<bool> firstItemTaken{!steps};
      GatedStream gated(source.Stream(), packStart + (packEnd - packStart) / 2, packEnd,
                        [&] { return firstItemTaken.load(); });
      kw::BlockDecoder blocks(db, gated.Stream(), kw::kDecodedBlocksBudget, threads);
      for (UInt32 f = 0; f < db.db.NumFolders; ++f) {
        const UInt64 start = db.UnpackPositions[db.FolderToFile[f]];
        for (UInt32 i = db.FolderToFile[f]; i < db.FolderToFile[f + 1]; ++i) {
          if (db.FileToFolder[i] != f) continue;
          const kw::DecodedBlock block = blocks.Take(f, i);
          firstItemTaken = true;
          ASSERT_EQ(block.result, SZ_OK) << "item " << i;
          ASSERT_NE(block.firstBadItem, i);
          if (!SzBitWithVals_Check(&db.CRCs, i)) continue;
          const UInt64 offset = db.UnpackPositions[i] - start;
          const size_t length = static_cast<size_t>(db.UnpackPositions[i + 1] - db.UnpackPositions[i]);
          ASSERT_EQ(CrcCalc(block.bytes + offset, length), db.CRCs.Vals[i]) << "item " << i;
        }
        const kw::DecodedBlock whole = blocks.Take(f);
        ASSERT_EQ(whole.result, SZ_OK);
        EXPECT_EQ(whole.firstBadItem, ~0u);
        blocks.Release(f);
      }
      EXPECT_FALSE(gated.WaitedOut());
    }
  }
}

}  // namespace
