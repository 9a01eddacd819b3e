// Blocks decoded ahead on threads of their own: each block arrives whole and
// checked, in archive order, whatever the thread count, and the decoded
// blocks held at once stay within the budget (a block larger than the
// budget goes alone).
#include <gtest/gtest.h>
#include <windows.h>

#include <7zCrc.h>

#include <algorithm>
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

}  // namespace
