/*
 * Hands out loop vertices, their link records and displaced points from chains of chunks, newest
 * chunk first. A chunk never grows or moves, so pointers into it hold until gapte_free_pool
 * releases the whole chain. Requests are served from the head chunk alone, and each gets
 * consecutive records. Other functions walk the vertex chain up to each chunk's used count, to
 * attach displaced points or to number the vertices flagged as used.
 */
#include "gap/gapte.h"
#include "gap/geote.h"
#include "runtime/mem.h"

namespace {
constexpr std::uint32_t kSingleChunk = 64;

// Pushes a chunk of `capacity` records of `record_size` bytes in front.
LoopVertexPool* push_chunk(LoopVertexPool** chain, std::uint32_t capacity, std::size_t record_size) {
  auto* chunk = static_cast<LoopVertexPool*>(zt_mem_int_allocate("", 0, sizeof(LoopVertexPool)));
  chunk->records = zt_mem_int_allocate("", 0, capacity * record_size);
  chunk->capacity = capacity;
  chunk->used = 0;
  chunk->next = *chain;
  *chain = chunk;
  return chunk;
}

// The sum is taken in 64 bits so that a large count cannot wrap and pass. With 60 of 64 records
// used, a request for 4 fits and one for 5 does not.
bool head_has_room(const LoopVertexPool* head, std::uint32_t count) {
  return head != nullptr && std::uint64_t{head->used} + count <= head->capacity;
}

std::uint32_t chunk_capacity(std::uint32_t count) { return count == 1 ? kSingleChunk : count; }

LoopVertex* take_vertices(LoopVertexPool* head, std::uint32_t count) {
  LoopVertex* first = static_cast<LoopVertex*>(head->records) + head->used;
  head->used += count;
  return first;
}
}  // namespace

LoopVertex* gapte_alloc_loop_vertices(LoopVertexPool** vertices, LoopVertexPool** links, std::uint32_t count) {
  // Points without links share the vertex chain, so the link chain's head
  // is checked on its own.
  if (!head_has_room(*vertices, count) || !head_has_room(*links, count)) {
    // Both chains get a chunk even if only one was full, and the room left in the old heads stays
    // unused. A single vertex opens a chunk of 64, while a request for 100 gets a chunk of exactly
    // 100 and fills it at once.
    std::uint32_t capacity = chunk_capacity(count);
    push_chunk(vertices, capacity, sizeof(LoopVertex));
    push_chunk(links, capacity, sizeof(LoopVertexLinks));
  }
  LoopVertexLinks* link = static_cast<LoopVertexLinks*>((*links)->records) + (*links)->used;
  (*links)->used += count;
  LoopVertex* first = take_vertices(*vertices, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    first[i].links = link + i;
    first[i].index = -1;
  }
  return first;
}

LoopVertex* gapte_alloc_points(LoopVertexPool** vertices, std::uint32_t count) {
  if (!head_has_room(*vertices, count)) push_chunk(vertices, chunk_capacity(count), sizeof(LoopVertex));
  LoopVertex* first = take_vertices(*vertices, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    first[i].index = -1;
    first[i].coincident = first + i;
  }
  return first;
}

LoopVertex* gapte_insert_loop_vertex(LoopVertex* after, double u, double v, LoopVertexPool** vertices,
                                     LoopVertexPool** links, std::uint32_t flags) {
  LoopVertex* vertex = gapte_alloc_loop_vertices(vertices, links, 1);
  vertex->u = u;
  vertex->v = v;
  vertex->flags = flags;
  vertex->coincident = vertex;
  LoopVertexLinks* link = vertex->links;
  for (LoopVertex*& neighbour : link->neighbour) neighbour = nullptr;
  LoopVertex* following = after->links->next;
  link->next = following;
  link->prev = after;
  // There is no follower behind the end of an open chain. In a closed loop the follower of the
  // last vertex is the first one, whose prev then names the new vertex.
  if (following != nullptr) following->links->prev = vertex;
  after->links->next = vertex;
  return vertex;
}

void gapte_free_pool(LoopVertexPool** chain) {
  while (*chain != nullptr) {
    LoopVertexPool* chunk = *chain;
    *chain = chunk->next;
    zt_mem_int_release("", 0, chunk->records);
    zt_mem_int_release("", 0, chunk);
  }
}

void gapte_alloc_displaced_vertices(LoopVertexPool* vertices, LoopVertexPool** chunk) {
  std::uint32_t count = 0;
  for (LoopVertexPool* c = vertices; c != nullptr; c = c->next) count += c->used;
  // With no vertices the caller's *chunk is left as it was.
  if (count == 0) return;
  *chunk = nullptr;
  LoopVertexPool* block = push_chunk(chunk, count, sizeof(DisplacedPoint));
  block->used = count;
  auto* record = static_cast<DisplacedPoint*>(block->records);
  for (LoopVertexPool* c = vertices; c != nullptr; c = c->next) {
    auto* vertex = static_cast<LoopVertex*>(c->records);
    for (std::uint32_t i = 0; i < c->used; ++i) vertex[i].displaced = record++;
  }
}

// Numbers run on across chunks in chain order: with three flagged vertices in the newest chunk and
// five in the older one, they get 0 to 2 and 3 to 7. Unflagged vertices keep the index they had.
std::uint32_t gapte_number_used_vertices(LoopVertexPool* vertices) {
  std::int32_t next = 0;
  for (LoopVertexPool* c = vertices; c != nullptr; c = c->next) {
    auto* vertex = static_cast<LoopVertex*>(c->records);
    for (std::uint32_t i = 0; i < c->used; ++i)
      if (vertex[i].flags & LV_USED) vertex[i].index = next++;
  }
  return static_cast<std::uint32_t>(next);
}

std::uint32_t gapte_count_triangles(const ChunkList* triangles) {
  std::uint32_t count = 0;
  for (const ChunkList* c = triangles; c != nullptr; c = c->next) {
    auto* triangle = static_cast<const OutputTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i)
      if (triangle[i].vertex[0] != nullptr) ++count;
  }
  return count;
}
