// platform/kernel/memory: global memory blocks, movable, with lock counts.
//
// Offers, in namespace win (the names, values and argument order the system uses):
//   HGLOBAL                        a block's handle; 0 stands for no block
//   GMEM_FIXED, GMEM_MOVEABLE, GMEM_ZEROINIT, GHND, GMEM_LOCKCOUNT   flags (0, 0x02, 0x40,
//                                  0x42) and the lock-count mask of GlobalFlags (0xFF)
//   GlobalAlloc(flags, bytes)      a new block of 1 to 16 MiB; GMEM_ZEROINIT fills it with
//                                  zeros, else it holds the byte 0xCD throughout. 0 when bytes
//                                  is out of range or the memory cannot be had
//   GlobalLock(h)                  the block's address, valid until the matching GlobalUnlock;
//                                  adds 1 to its lock count. A movable block moves to a new
//                                  address whenever it is locked again from a count of 0, so
//                                  that an address kept past its unlock is found out (its first
//                                  lock, with no address given out before, leaves it in place).
//                                  Null for a handle that names no block
//   GlobalUnlock(h)                takes 1 from the lock count; nonzero while the block stays
//                                  locked, 0 once it is unlocked or when it was not locked
//   GlobalFlags(h)                 the lock count (at most 255) in the bits of GMEM_LOCKCOUNT;
//                                  0 for no block
//   GlobalFree(h)                  frees an unlocked block and returns 0; returns h and frees
//                                  nothing when h names no block or the block is locked
// and, in namespace melodi::kernel, for tests and for the host's checks:
//   global_alloc_fault()           the fault switch (platform/fault_switch.h) of GlobalAlloc
//   live_global_blocks()           how many blocks are allocated and not freed
// Everything here runs on the host's thread.
#pragma once

#include "platform/fault_switch.h"

#include <cstddef>
#include <cstdint>

namespace win {

using HGLOBAL = uint16_t;

inline constexpr uint16_t GMEM_FIXED = 0x0000;
inline constexpr uint16_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint16_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint16_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr uint16_t GMEM_LOCKCOUNT = 0x00FF;

HGLOBAL GlobalAlloc(uint16_t fuAlloc, uint32_t cbAlloc);
void* GlobalLock(HGLOBAL hglb);
int16_t GlobalUnlock(HGLOBAL hglb);
uint16_t GlobalFlags(HGLOBAL hglb);
HGLOBAL GlobalFree(HGLOBAL hglb);

} // namespace win

namespace melodi::kernel {

FaultSwitch& global_alloc_fault();
std::size_t live_global_blocks();

} // namespace melodi::kernel
