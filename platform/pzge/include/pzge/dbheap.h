// Host database library: its heap.
//
// pzdbFree releases blocks of pzdbAlloc and entities handed to the heap with
// pzdb_adopt (the entity is destroyed first). A pointer the heap does not
// know is a programming error: asserted in debug builds, ignored otherwise.
// Null is ignored.
//
// Names the library calls: pzdbFree.
// Names of this layer: pzdbAlloc, pzdb_adopt.
#pragma once

#include <cstddef>

class PzGeEntity3d;
class PzGeEntity2d;

/// A block of n bytes (zero-filled); throws std::bad_alloc when it cannot
/// be had.
void* pzdbAlloc(std::size_t n);
/// Hands an entity made with new to the heap, so that pzdbFree deletes it;
/// handing it over twice is a programming error (asserted in debug builds,
/// otherwise it stays one block). Result: the entity.
PzGeEntity3d* pzdb_adopt(PzGeEntity3d* entity);
PzGeEntity2d* pzdb_adopt(PzGeEntity2d* entity);
/// Releases a block or an adopted entity; null is ignored.
void pzdbFree(void* p);
