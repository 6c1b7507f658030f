// Global memory blocks: a table from handle to block, each block owning its bytes.
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace melodi::kernel {
namespace {

constexpr uint32_t kMaxBytes = 16u << 20;
constexpr std::byte kFreshByte{0xCD};

struct Block {
  std::unique_ptr<std::byte[]> bytes;
  uint32_t size;
  bool movable;
  int locks = 0;
  bool handed_out = false; // a lock has given the block's address before
};

struct Memory {
  std::map<win::HGLOBAL, Block> blocks;
  win::HGLOBAL last = 0;
  FaultSwitch alloc_fault;
};

Memory& memory() {
  static Memory m;
  return m;
}

Block* find(win::HGLOBAL h) {
  auto it = memory().blocks.find(h);
  return it == memory().blocks.end() ? nullptr : &it->second;
}

bool injected_failure() {
  return memory().alloc_fault.fails();
}

// A handle no block has; 0 when every handle is taken.
win::HGLOBAL new_handle() {
  Memory& m = memory();
  for (uint32_t tries = 0; tries < 0x10000; ++tries) {
    ++m.last;
    if (m.last != 0 && !m.blocks.contains(m.last)) return m.last;
  }
  return 0;
}

// Moves an unlocked movable block to new storage; keeps it in place when none can be had.
void relocate(Block& block) {
  std::unique_ptr<std::byte[]> moved(new (std::nothrow) std::byte[block.size]);
  if (!moved) return;
  std::memcpy(moved.get(), block.bytes.get(), block.size);
  block.bytes = std::move(moved);
}

} // namespace

FaultSwitch& global_alloc_fault() {
  return memory().alloc_fault;
}

std::size_t live_global_blocks() {
  return memory().blocks.size();
}

} // namespace melodi::kernel

namespace win {

using melodi::kernel::find;

// Out of memory, the block's record too: 0, and no exception into the control that asked.
HGLOBAL GlobalAlloc(uint16_t fuAlloc, uint32_t cbAlloc) try {
  if (cbAlloc == 0 || cbAlloc > melodi::kernel::kMaxBytes) return 0;
  if (melodi::kernel::injected_failure()) return 0;
  HGLOBAL h = melodi::kernel::new_handle();
  if (h == 0) return 0;
  std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[cbAlloc]);
  if (!bytes) return 0;
  auto fill = (fuAlloc & GMEM_ZEROINIT) != 0 ? std::byte{0} : melodi::kernel::kFreshByte;
  std::fill_n(bytes.get(), cbAlloc, fill);
  bool movable = (fuAlloc & GMEM_MOVEABLE) != 0;
  melodi::kernel::memory().blocks.emplace(
      h, melodi::kernel::Block{std::move(bytes), cbAlloc, movable});
  return h;
} catch (...) {
  return 0;
}

void* GlobalLock(HGLOBAL hglb) {
  melodi::kernel::Block* block = find(hglb);
  if (block == nullptr) return nullptr;
  // Only an address handed out before can have been kept past its unlock: a block's first lock
  // leaves it where it is.
  if (block->movable && block->locks == 0 && block->handed_out) melodi::kernel::relocate(*block);
  block->handed_out = true;
  ++block->locks;
  return block->bytes.get();
}

int16_t GlobalUnlock(HGLOBAL hglb) {
  melodi::kernel::Block* block = find(hglb);
  if (block == nullptr || block->locks == 0) return 0;
  --block->locks;
  return block->locks > 0 ? 1 : 0;
}

uint16_t GlobalFlags(HGLOBAL hglb) {
  const melodi::kernel::Block* block = find(hglb);
  if (block == nullptr) return 0;
  return static_cast<uint16_t>(std::min(block->locks, 255));
}

HGLOBAL GlobalFree(HGLOBAL hglb) {
  const melodi::kernel::Block* block = find(hglb);
  if (block == nullptr || block->locks > 0) return hglb;
  melodi::kernel::memory().blocks.erase(hglb);
  return 0;
}

} // namespace win
