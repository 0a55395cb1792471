/*
 * Hands out fixed-size slots from large chunks aligned to their own size, so a slot's chunk header
 * is found by masking its address. Each chunk first hands out slots from its fresh end, then from
 * a list of released slots linked through their first bytes. Allocate serves from the current
 * chunk; when that chunk is full, it takes a partly used chunk from the list or maps a new one.
 * Release returns a slot to its chunk, lists a chunk that is not current, and unmaps one whose
 * last live slot goes. Once the pool has grown past one chunk, a background thread prepares the
 * next chunk; one mutex guards the pool's state.
 */
#include "foundation/SlotPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define TABULEX_HAVE_MMAP 1
#endif

// Header at the start of each chunk; the chunk's slots follow it from m_firstSlot on.
struct TcSlotPool::Chunk
{
  Chunk *previous = nullptr;
  Chunk *next = nullptr;
  // Whether the chunk is on the partial list, so Release lists it only once and unlists it before
  // unmapping.
  bool listed = false;
  // Released slots, linked through their first bytes.
  void *released = nullptr;
  std::size_t used = 0; // slots handed out from the fresh end
  // Slots handed out and not yet released; when this reaches zero, Release can unmap the chunk.
  std::size_t live = 0;
};

namespace {

constexpr std::size_t SlotAlignment = alignof(std::max_align_t);

std::size_t RoundUp(std::size_t value, std::size_t step)
{
  return (value + step - 1) / step * step;
}

void *MapAligned(std::size_t size)
{
#ifdef TABULEX_HAVE_MMAP
  // Twice the size, then the unaligned ends are given back.
  void *mapped = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  // With a 2 MiB size and a mapping at 0x100000, aligned is 0x200000; 1 MiB before it and 1 MiB
  // after 0x400000 are given back.
  const std::uintptr_t aligned = RoundUp(start, size);
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const std::uintptr_t end = start + size * 2; end > aligned + size)
    munmap(reinterpret_cast<void *>(aligned + size), end - aligned - size);
#ifdef MADV_HUGEPAGE
  // Only a hint: without huge pages the chunk works the same.
  madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(aligned);
#else
  // The size is a multiple of the alignment, as aligned_alloc requires, because both are the chunk
  // size.
  return std::aligned_alloc(size, size);
#endif
}

void UnmapAligned(void *chunk, std::size_t size)
{
#ifdef TABULEX_HAVE_MMAP
  munmap(chunk, size);
#else
  (void)size;
  std::free(chunk);
#endif
}

// Writes a byte to every page, so that the kernel backs them now.
void TouchPages(void *memory, std::size_t size)
{
  std::size_t page = 4096;
#ifdef _SC_PAGESIZE
  if (const long system = sysconf(_SC_PAGESIZE); system > 0)
    page = std::size_t(system);
#endif
  // The volatile access keeps the compiler from dropping these stores.
  auto *bytes = static_cast<volatile char *>(memory);
  for (std::size_t at = 0; at < size; at += page)
    bytes[at] = 0;
}

} // namespace

TcSlotPool::TcSlotPool(std::size_t slotSize, std::size_t chunkSize)
    : m_slotSize(RoundUp(std::max(slotSize, sizeof(void *)), SlotAlignment)), m_chunkSize(chunkSize)
{
  m_firstSlot = RoundUp(sizeof(Chunk), SlotAlignment);
  // A chunk no larger than its header holds no slots, and NewChunk refuses sizes giving fewer than
  // two.
  if (m_chunkSize > m_firstSlot)
    m_slotsPerChunk = (m_chunkSize - m_firstSlot) / m_slotSize;
}

TcSlotPool::~TcSlotPool()
{
  // The spare thread must finish before the memory it mapped can be unmapped.
  if (m_spareMaker.joinable())
    m_spareMaker.join();
  if (m_spare)
    UnmapAligned(m_spare, m_chunkSize);
  if (m_current)
    FreeChunk(m_current);
  while (m_partial) {
    Chunk *chunk = m_partial;
    Unlist(chunk);
    FreeChunk(chunk);
  }
}

std::size_t TcSlotPool::ChunkCount() const
{
  const std::lock_guard lock(m_lock);
  return m_chunks;
}

TcSlotPool::Chunk *TcSlotPool::ChunkOf(void *slot) const noexcept
{
  // Works only because each chunk starts at a multiple of its power-of-two size.
  return reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(slot) & ~(m_chunkSize - 1));
}

TcSlotPool::Chunk *TcSlotPool::NewChunk()
{
  if (m_slotsPerChunk < 2 || (m_chunkSize & (m_chunkSize - 1)) != 0)
    throw std::bad_alloc();
  // Joining ensures the thread has finished writing m_spare before the spare is taken.
  if (m_spareMaker.joinable())
    m_spareMaker.join();
  void *memory = std::exchange(m_spare, nullptr);
  if (!memory)
    memory = MapAligned(m_chunkSize);
  if (!memory)
    throw std::bad_alloc();
  // A pool that grows past one chunk is likely to go on growing.
  if (m_chunks > 0)
    MakeSpare();
  ++m_chunks;
  return new (memory) Chunk;
}

void TcSlotPool::MakeSpare()
{
  // If no thread can start, no spare is made and the next NewChunk maps its memory itself.
  try {
    m_spareMaker = std::thread([this] {
      void *memory = MapAligned(m_chunkSize);
      if (memory)
        TouchPages(memory, m_chunkSize);
      m_spare = memory;
    });
  } catch (const std::system_error &) {
  }
}

void TcSlotPool::FreeChunk(Chunk *chunk) noexcept
{
  chunk->~Chunk();
  UnmapAligned(chunk, m_chunkSize);
  --m_chunks;
}

void TcSlotPool::List(Chunk *chunk) noexcept
{
  chunk->previous = nullptr;
  chunk->next = m_partial;
  if (m_partial)
    m_partial->previous = chunk;
  m_partial = chunk;
  chunk->listed = true;
}

void TcSlotPool::Unlist(Chunk *chunk) noexcept
{
  if (chunk->previous)
    chunk->previous->next = chunk->next;
  else
    m_partial = chunk->next;
  if (chunk->next)
    chunk->next->previous = chunk->previous;
  chunk->previous = chunk->next = nullptr;
  chunk->listed = false;
}

void *TcSlotPool::Allocate()
{
  const std::lock_guard lock(m_lock);
  Chunk *chunk = m_current;
  // The current chunk is full when it has no released slot and its fresh end is used up.
  if (!chunk || (!chunk->released && chunk->used == m_slotsPerChunk)) {
    if (m_partial) {
      chunk = m_partial;
      Unlist(chunk);
    } else {
      chunk = NewChunk();
    }
    // The full chunk left behind is found again through its slots' release.
    m_current = chunk;
  }
  void *slot;
  if (chunk->released) {
    slot = chunk->released;
    chunk->released = *static_cast<void **>(slot);
  } else {
    slot = reinterpret_cast<char *>(chunk) + m_firstSlot + chunk->used * m_slotSize;
    ++chunk->used;
  }
  ++chunk->live;
  return slot;
}

void TcSlotPool::Release(void *slot) noexcept
{
  if (!slot)
    return;
  const std::lock_guard lock(m_lock);
  Chunk *chunk = ChunkOf(slot);
  *static_cast<void **>(slot) = chunk->released;
  chunk->released = slot;
  --chunk->live;
  // The current chunk is never listed or unmapped, even when empty, so Allocate can go on using
  // it.
  if (chunk == m_current)
    return;
  if (chunk->live == 0) {
    if (chunk->listed)
      Unlist(chunk);
    FreeChunk(chunk);
  } else if (!chunk->listed) {
    List(chunk);
  }
}
