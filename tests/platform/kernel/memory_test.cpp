/*
 * Checks the movable memory blocks behind the Win32-style Global calls: their fill, lock counts,
 * movement and failures. A handle comes from GlobalAlloc, its bytes are reached only between
 * GlobalLock and GlobalUnlock, and GlobalFree returns 0 on success or the handle itself on
 * refusal. The count of live blocks and the injected fault are shared state, so tests compare the
 * count with an earlier reading and leave no fault armed.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/kernel/memory.h"

namespace {

// A handle that cannot be locked gives false. The lock is undone before returning, so the caller
// can still free the block.
bool all_bytes(win::HGLOBAL h, uint32_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(win::GlobalLock(h));
  bool same =
      bytes != nullptr && std::all_of(bytes, bytes + size, [&](auto b) { return b == value; });
  win::GlobalUnlock(h);
  return same;
}

TEST(GlobalMemory, NewBlocksAreZeroedOnlyWhenAskedFor) {
  win::HGLOBAL zeroed = win::GlobalAlloc(win::GHND, 10024);
  win::HGLOBAL fresh = win::GlobalAlloc(win::GMEM_MOVEABLE, 100);
  ASSERT_NE(zeroed, 0);
  ASSERT_NE(fresh, 0);
  EXPECT_NE(zeroed, fresh);
  EXPECT_TRUE(all_bytes(zeroed, 10024, 0x00));
  // A block allocated without the zeroing flag is filled with 0xCD, so code that relies on fresh
  // memory being zero shows up.
  EXPECT_TRUE(all_bytes(fresh, 100, 0xCD));
  EXPECT_EQ(win::GlobalFree(zeroed), 0);
  EXPECT_EQ(win::GlobalFree(fresh), 0);
}

TEST(GlobalMemory, LocksAreCountedAndALockedBlockIsNotFreed) {
  // Taken as a baseline, since blocks from elsewhere in the process may still be live.
  std::size_t live = melodi::kernel::live_global_blocks();
  win::HGLOBAL h = win::GlobalAlloc(win::GHND, 64);
  ASSERT_NE(h, 0);
  EXPECT_EQ(melodi::kernel::live_global_blocks(), live + 1);
  void* first = win::GlobalLock(h);
  void* second = win::GlobalLock(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second); // a locked block stays where it is
  EXPECT_EQ(win::GlobalFlags(h) & win::GMEM_LOCKCOUNT, 2);
  // Refused with two locks held: the handle comes back and the block remains usable.
  EXPECT_EQ(win::GlobalFree(h), h);
  EXPECT_NE(win::GlobalUnlock(h), 0); // still locked once
  EXPECT_EQ(win::GlobalFlags(h) & win::GMEM_LOCKCOUNT, 1);
  EXPECT_EQ(win::GlobalUnlock(h), 0);
  EXPECT_EQ(win::GlobalUnlock(h), 0); // not locked: nothing to undo
  EXPECT_EQ(win::GlobalFlags(h), 0);
  EXPECT_EQ(win::GlobalFree(h), 0);
  EXPECT_EQ(melodi::kernel::live_global_blocks(), live);
  // After the free the handle is dead: locking it gives null and freeing it again is refused.
  EXPECT_EQ(win::GlobalLock(h), nullptr);
  EXPECT_EQ(win::GlobalFree(h), h);
}

TEST(GlobalMemory, AMovableBlockKeepsItsBytesWhereverItMoves) {
  win::HGLOBAL h = win::GlobalAlloc(win::GHND, 256);
  auto* bytes = static_cast<unsigned char*>(win::GlobalLock(h));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 256; ++i)
    bytes[i] = static_cast<unsigned char>(i);
  win::GlobalUnlock(h);
  const auto* again = static_cast<const unsigned char*>(win::GlobalLock(h));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, bytes); // moved on locking, so an address kept past its unlock is stale
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(again[i], i);
  win::GlobalUnlock(h);
  win::GlobalFree(h);

  // A fixed block, unlike the movable one above, has the same address at each lock.
  win::HGLOBAL fixed = win::GlobalAlloc(win::GMEM_FIXED, 16);
  void* at = win::GlobalLock(fixed);
  win::GlobalUnlock(fixed);
  EXPECT_EQ(win::GlobalLock(fixed), at);
  win::GlobalUnlock(fixed);
  win::GlobalFree(fixed);
}

TEST(GlobalMemory, SizesOutOfRangeAndInjectedFailuresGiveNoBlock) {
  EXPECT_EQ(win::GlobalAlloc(win::GHND, 0), 0);
  // One byte more than 16 MiB is refused.
  EXPECT_EQ(win::GlobalAlloc(win::GHND, (16u << 20) + 1), 0);
  std::size_t live = melodi::kernel::live_global_blocks();
  // Counts from this call: the second allocation fails, and the fault is then spent, so the third
  // succeeds.
  melodi::kernel::global_alloc_fault().fail_at(2);
  win::HGLOBAL first = win::GlobalAlloc(win::GHND, 8);
  win::HGLOBAL second = win::GlobalAlloc(win::GHND, 8);
  win::HGLOBAL third = win::GlobalAlloc(win::GHND, 8);
  EXPECT_NE(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_NE(third, 0);
  EXPECT_EQ(melodi::kernel::live_global_blocks(), live + 2);
  win::GlobalFree(first);
  win::GlobalFree(third);
  melodi::kernel::global_alloc_fault().fail_at(1);
  // Zero disarms the fault set just above; otherwise the next allocation would fail.
  melodi::kernel::global_alloc_fault().fail_at(0);
  win::HGLOBAL after = win::GlobalAlloc(win::GHND, 8);
  EXPECT_NE(after, 0);
  win::GlobalFree(after);
}

} // namespace
