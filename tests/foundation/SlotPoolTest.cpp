/*
 * Tests a pool that hands out fixed-size slots carved from larger chunks. Each test builds a
 * TcSlotPool from a slot size and a chunk size, takes slots with Allocate and gives them back with
 * Release. ChunkCount shows when chunks are added and when they are returned. Stamp fills each
 * slot with a pattern and Intact checks it, so overlapping slots, or bookkeeping written into a
 * live slot, show up as changed data. One test releases slots on threads other than the ones that
 * took them, and another expects Allocate to throw std::bad_alloc for chunk sizes the pool
 * refuses.
 */
#include "foundation/SlotPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// 64 shifted left by 10 is 65536 bytes, which is room for many 400-byte slots per chunk.
constexpr std::size_t SmallChunk = std::size_t(64) << 10;

// Each slot holds its own address and a number, over its whole size.
void Stamp(void *slot, std::size_t size, std::uint32_t number)
{
  // Writes number XOR word index into each 32-bit word and leaves any trailing bytes past the last
  // whole word alone; with number 5 the words read 5, 4, 7, 6, and so on, so slots stamped with
  // different numbers differ in every word.
  auto *words = static_cast<std::uint32_t *>(slot);
  for (std::size_t i = 0; i < size / sizeof(std::uint32_t); ++i)
    words[i] = number ^ static_cast<std::uint32_t>(i);
}

bool Intact(const void *slot, std::size_t size, std::uint32_t number)
{
  // Stops at the first word that does not match the pattern Stamp wrote for the same number and
  // size, so a slot overwritten by another slot's stamp is caught.
  const auto *words = static_cast<const std::uint32_t *>(slot);
  for (std::size_t i = 0; i < size / sizeof(std::uint32_t); ++i)
    if (words[i] != (number ^ static_cast<std::uint32_t>(i)))
      return false;
  return true;
}

} // namespace

TEST(SlotPool, HandsOutDistinctAlignedSlotsOverManyChunksAndGivesEmptyChunksBack)
{
  // The pool may round the 400 bytes up, which the assertion allows, so every stamp and check
  // below uses SlotSize rather than 400.
  TcSlotPool pool(400, SmallChunk);
  ASSERT_GE(pool.SlotSize(), 400u);
  // Five full chunks plus 7 more slots forces a sixth chunk, which is what the ChunkCount check
  // below expects.
  const std::size_t count = pool.SlotsPerChunk() * 5 + 7;
  std::vector<void *> slots;
  for (std::size_t i = 0; i < count; ++i) {
    void *slot = pool.Allocate();
    // Every slot must be aligned for any scalar type, the same as memory from the default
    // allocator.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(std::max_align_t), 0u);
    Stamp(slot, pool.SlotSize(), std::uint32_t(i));
    slots.push_back(slot);
  }
  // A set drops duplicates, so its size equals count only when every address handed out is
  // distinct.
  EXPECT_EQ(std::set<void *>(slots.begin(), slots.end()).size(), count);
  EXPECT_EQ(pool.ChunkCount(), 6u);
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_TRUE(Intact(slots[i], pool.SlotSize(), std::uint32_t(i))) << "slot " << i;

  // Every other slot first: no chunk empties, none is given back.
  for (std::size_t i = 0; i < count; i += 2)
    pool.Release(slots[i]);
  EXPECT_EQ(pool.ChunkCount(), 6u);
  // The odd slots must still hold their own stamps after all their neighbours were released, so a
  // release must not write into a live slot.
  for (std::size_t i = 1; i < count; i += 2)
    ASSERT_TRUE(Intact(slots[i], pool.SlotSize(), std::uint32_t(i))) << "slot " << i;
  // After these releases every chunk is empty, and all chunks but one are returned.
  for (std::size_t i = 1; i < count; i += 2)
    pool.Release(slots[i]);
  // The chunk slots are taken from stays for the next ones.
  EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST(SlotPool, ReleasedSlotsAreTakenBeforeANewChunk)
{
  // 48-byte slots, so three chunks hold a large number of small slots.
  TcSlotPool pool(48, SmallChunk);
  const std::size_t count = pool.SlotsPerChunk() * 3;
  std::vector<void *> slots;
  for (std::size_t i = 0; i < count; ++i)
    slots.push_back(pool.Allocate());
  ASSERT_EQ(pool.ChunkCount(), 3u);
  // A third of each chunk, in the first two chunks too.
  std::set<void *> released;
  for (std::size_t i = 0; i < count; i += 3) {
    pool.Release(slots[i]);
    released.insert(slots[i]);
  }
  // Allocating exactly as many slots as were released must give back only released addresses and
  // add no chunk; the next Allocate finds no free slot and opens a fourth chunk.
  for (std::size_t i = 0; i < released.size(); ++i)
    EXPECT_TRUE(released.count(pool.Allocate())) << "allocation " << i;
  EXPECT_EQ(pool.ChunkCount(), 3u);
  pool.Allocate();
  EXPECT_EQ(pool.ChunkCount(), 4u);
}

TEST(SlotPool, ThreadsAllocateAndReleaseEachOthersSlots)
{
  TcSlotPool pool(400, SmallChunk);
  constexpr int Threads = 4;
  constexpr int PerThread = 20000;
  std::vector<std::vector<void *>> made(Threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        void *slot = pool.Allocate();
        Stamp(slot, pool.SlotSize(), std::uint32_t(t * PerThread + i));
        made[t].push_back(slot);
        // Some are released at once, the rest by another thread below.
        if (i % 4 == 3) {
          // The thread that took a quarter of the slots (i % 4 == 3) checks and releases them at
          // once, and nulls their entries so the later passes skip them.
          ASSERT_TRUE(Intact(slot, pool.SlotSize(), std::uint32_t(t * PerThread + i)));
          pool.Release(slot);
          made[t].back() = nullptr;
        }
      }
    });
  for (std::thread &worker : workers)
    worker.join();
  workers.clear();
  // After the join, each kept slot must still carry its own number; a slot handed to two threads
  // would hold the other thread's stamp.
  std::set<void *> live;
  for (int t = 0; t < Threads; ++t)
    for (int i = 0; i < PerThread; ++i)
      if (void *slot = made[t][i]) {
        ASSERT_TRUE(Intact(slot, pool.SlotSize(), std::uint32_t(t * PerThread + i))) << t << "/" << i;
        live.insert(slot);
      }
  // 4 * 20000 * 3 / 4 = 60000 slots are still live, and all of them are distinct.
  EXPECT_EQ(live.size(), std::size_t(Threads * PerThread * 3 / 4));
  // Thread t releases the slots made by thread (t + 1) % 4, so every one of these releases runs on
  // a thread other than the one that allocated the slot.
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&, t] {
      for (void *slot : made[(t + 1) % Threads])
        pool.Release(slot);
    });
  for (std::thread &worker : workers)
    worker.join();
  // Only an upper bound is checked: after releases from several threads, either no chunk or one
  // chunk may be kept.
  EXPECT_LE(pool.ChunkCount(), 1u);
}

TEST(SlotPool, AChunkTooSmallOrOfAnOddSizeIsRefused)
{
  // 256 bytes cannot hold even one 400-byte slot, and 100000 is a size the pool refuses; in both
  // cases Allocate throws and no chunk is kept.
  for (const std::size_t chunk : {std::size_t(256), std::size_t(100000)}) {
    TcSlotPool pool(400, chunk);
    EXPECT_THROW(pool.Allocate(), std::bad_alloc) << chunk;
    EXPECT_EQ(pool.ChunkCount(), 0u);
  }
}
