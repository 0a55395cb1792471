#pragma once
// Fixed-size slots for objects made by the million (a large schema's
// instances). Slots come from chunks aligned to their size, which the kernel
// may back with huge pages: a first touch of fresh memory costs a page fault
// per 4 KB page, and at a million objects those faults alone take seconds.
// A chunk goes back to the system once its last slot is released. Any thread
// may allocate and release.
//
// Once a pool needs more than one chunk, the next is made ahead on a thread
// of its own and its pages touched there: the kernel zeroes fresh memory on
// first touch, which would otherwise stall whoever fills the pool. A pool
// keeps at most that one spare chunk.
#include <cstddef>
#include <mutex>
#include <thread>

class TcSlotPool final
{
public:
  static constexpr std::size_t DefaultChunkSize = std::size_t(4) << 20;

  // chunkSize is a power of two larger than a few slots.
  explicit TcSlotPool(std::size_t slotSize, std::size_t chunkSize = DefaultChunkSize);
  // Frees the chunks and the spare; every slot must have been released.
  ~TcSlotPool();
  TcSlotPool(const TcSlotPool &) = delete;
  TcSlotPool &operator=(const TcSlotPool &) = delete;

  // Throws std::bad_alloc when no chunk can be had.
  void *Allocate();
  void Release(void *slot) noexcept;

  std::size_t SlotSize() const { return m_slotSize; }
  std::size_t SlotsPerChunk() const { return m_slotsPerChunk; }
  std::size_t ChunkCount() const;

private:
  struct Chunk;

  Chunk *NewChunk();
  // Starts making the spare chunk; nothing when no thread can be started.
  void MakeSpare();
  void FreeChunk(Chunk *chunk) noexcept;
  void Unlist(Chunk *chunk) noexcept;
  void List(Chunk *chunk) noexcept;
  Chunk *ChunkOf(void *slot) const noexcept;

  const std::size_t m_slotSize;
  const std::size_t m_chunkSize;
  std::size_t m_slotsPerChunk = 0;
  std::size_t m_firstSlot = 0;
  mutable std::mutex m_lock;
  // Where slots are taken from first; never on the list below.
  Chunk *m_current = nullptr;
  // Other chunks with a released slot.
  Chunk *m_partial = nullptr;
  std::size_t m_chunks = 0;
  // Makes m_spare; joined before m_spare is read.
  std::thread m_spareMaker;
  void *m_spare = nullptr;
};
