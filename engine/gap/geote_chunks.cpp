#include "gap/geote.h"
#include "runtime/mem.h"

namespace {
// Chunk headers and arrays come from the test-allocating calls: the chunk
// lists are the one place where a shortage is reported to the caller.
ChunkList* push_chunk(ChunkList** list, std::uint32_t capacity, std::size_t element_size) {
  auto* chunk = static_cast<ChunkList*>(zt_mem_int_test_allocate("", 0, sizeof(ChunkList)));
  if (chunk == nullptr) return nullptr;
  chunk->elements = zt_mem_int_test_allocate("", 0, capacity * element_size);
  if (chunk->elements == nullptr) {
    zt_mem_int_release("", 0, chunk);
    return nullptr;
  }
  chunk->used = 0;
  chunk->capacity = capacity;
  chunk->next = *list;
  *list = chunk;
  return chunk;
}

// The front chunk with room for one more element under `capacity`, pushing
// a new one when needed; null on shortage.
ChunkList* front_with_room(ChunkList** list, std::uint32_t capacity, std::size_t element_size) {
  ChunkList* front = *list;
  if (front != nullptr && front->used + 1 <= capacity) return front;
  return push_chunk(list, capacity, element_size);
}
}  // namespace

void* geote_chunk_reserve(ChunkList** list, std::uint32_t capacity) {
  ChunkList* front = front_with_room(list, capacity, sizeof(OutputTriangle));
  if (front == nullptr) return nullptr;
  return static_cast<OutputTriangle*>(front->elements) + front->used;
}

int geote_append_triangle(ChunkList** list, std::uint32_t capacity, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  auto* triangle = static_cast<OutputTriangle*>(geote_chunk_reserve(list, capacity));
  if (triangle == nullptr) return 0;
  triangle->vertex[0] = a;
  triangle->vertex[1] = b;
  triangle->vertex[2] = c;
  ++(*list)->used;
  for (LoopVertex* vertex : triangle->vertex) vertex->flags |= LV_USED | LV_REFERENCED;
  return 1;
}

MeshTriangle* geote_new_triangle(ChunkList** list, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  ChunkList* front = front_with_room(list, kMeshTriangleChunk, sizeof(MeshTriangle));
  if (front == nullptr) return nullptr;
  MeshTriangle* triangle = static_cast<MeshTriangle*>(front->elements) + front->used++;
  triangle->vertex[0] = a;
  triangle->vertex[1] = b;
  triangle->vertex[2] = c;
  triangle->edge_flags = 0;
  return triangle;
}

void geote_chunk_list_free(ChunkList** list) {
  while (*list != nullptr) {
    ChunkList* chunk = *list;
    *list = chunk->next;
    zt_mem_int_release("", 0, chunk->elements);
    zt_mem_int_release("", 0, chunk);
  }
}
