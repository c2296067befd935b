// Vectors and vertices of the scene API. Vectors live in chunks of 4096
// triples of doubles, vertices as runs of 32-bit words (header, point, then
// the optional references in call order) in chunks of 4096 words; chunks
// never move, so the current vertex's header is kept as a pointer.
#include "scene/apivertex.h"

#include "scene/apigeom.h"

#include <cstring>

#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

// An empty range has its minimum above its maximum, so the first folded index sets both ends. The
// point range is the exception: its minimum is pinned to 0, so it never looks empty this way and
// readers must test vertex_count instead.
void reset_ranges(ApiVertexState& s) {
  for (int k = 0; k < API_RANGE_COUNT; ++k) {
    s.range_min[k] = 0xFFFFFFFFu;
    s.range_max[k] = 0;
  }
  s.range_min[API_RANGE_POINT] = 0;
}

// The two tests are independent because the first index has to set both ends: folding 5 into an
// empty range gives 5..5, and folding 9 next gives 5..9. The index must already be known to be
// non-negative, since the cast would turn -1 into the largest value and ruin the maximum.
void fold_range(ApiVertexState& s, int range, std::int32_t index) {
  const auto i = static_cast<std::uint32_t>(index);
  if (i < s.range_min[range]) s.range_min[range] = i;
  if (i > s.range_max[range]) s.range_max[range] = i;
}

// Where vector `index` lives; walks from the cached chunk when it lies ahead.
double* vector_at(ApiVertexState& s, std::uint32_t index) {
  // Index 5000 gives chunk 1, slot 904.
  const auto number = static_cast<std::int32_t>(index / kApiChunkEntries);
  // Chunks link forward only, so an earlier target restarts from the first chunk, while ascending
  // lookups move at most one link per 4096 vectors. The walk does not test for the end of the
  // list, so the index must be below vector_count.
  if (!s.lookup_chunk || s.lookup_chunk_number > number) {
    s.lookup_chunk = s.vectors;
    s.lookup_chunk_number = 0;
  }
  while (s.lookup_chunk_number < number) {
    s.lookup_chunk = s.lookup_chunk->next;
    ++s.lookup_chunk_number;
  }
  return s.lookup_chunk->xyz[index % kApiChunkEntries];
}

// The count before the increment is the new vector's index. It is not returned, so callers number
// their vectors by counting their own additions.
void add_vector(const double xyz[3]) {
  ApiVertexState& s = api_vertex_state();
  ApiVectorChunk* chunk = api_chunk_for(&s.vectors, &s.last_vectors, s.vector_count);
  std::memcpy(chunk->xyz[s.vector_count % kApiChunkEntries], xyz, 3 * sizeof(double));
  ++s.vector_count;
}

// The returned address is what zt_api_vertex_add keeps as the current header, so that later calls
// can still update a word already stored.
std::int32_t* append_word(ApiVertexState& s, std::int32_t value) {
  std::int32_t* slot = &api_chunk_for(&s.words, &s.last_words, s.word_count)->words[s.word_count % kApiChunkEntries];
  *slot = value;
  ++s.word_count;
  return slot;
}

// Word `index` of the vertex store (sequential callers pass a cursor).
struct WordCursor {
  // Null until the first read; word_at then places the cursor on the first chunk, so a
  // zero-initialised cursor is ready for use.
  const ApiWordChunk* chunk;
  // Store index of the chunk's first word, a multiple of 4096.
  std::uint32_t chunk_start;
};

// A vertex's words may straddle two chunks, so readers fetch every word through here instead of
// indexing onward from the header. The index must lie within the words already stored, because the
// walk does not check for the end of the list.
std::int32_t word_at(const ApiVertexState& s, WordCursor& c, std::uint32_t index) {
  if (!c.chunk || index < c.chunk_start) {
    c.chunk = s.words;
    c.chunk_start = 0;
  }
  while (index >= c.chunk_start + kApiChunkEntries) {
    c.chunk = c.chunk->next;
    c.chunk_start += kApiChunkEntries;
  }
  return c.chunk->words[index - c.chunk_start];
}

// This is repeated when the store is read back, not just when references are added:
// zt_api_vertex_add stores its point before checking it, and the vectors can be reset separately
// from the vertices.
int check_vector_index(const ApiVertexState& s, std::int32_t index) {
  if (index >= 0 && static_cast<std::uint32_t>(index) < s.vector_count) return 1;
  zt_api_nerror(107, "index %d exceeds # of vectors (%d)", index, static_cast<int>(s.vector_count));
  return 0;
}

// The per-vertex calls add to the vertex last begun. Result: 1 when there is one.
int vertex_open(const ApiVertexState& s, int error, const char* text) {
  if (s.vertex_count != 0) return 1;
  zt_api_nerror(error, "%s", text);
  return 0;
}

// Every reference must name a vector; a negative one is reported as such
// before any index is checked. Result: 1 when the references may be added.
int check_refs(const ApiVertexState& s, int negative, const char* negative_text,
               std::initializer_list<std::int32_t> refs) {
  // The separate first pass makes a negative reference win over an earlier index that is too
  // large: with 10 vectors, {50, -1} reports the negative value. Callers append nothing until both
  // passes succeed, so a refused call leaves the store as it was.
  for (std::int32_t r : refs) {
    if (r < 0) {
      zt_api_nerror(negative, "%s", negative_text);
      return 0;
    }
  }
  for (std::int32_t r : refs)
    if (!check_vector_index(s, r)) return 0;
  return 1;
}

// The words are stored in list order, which is the order read_vertex expects within one group. The
// references must have passed check_refs, as fold_range cannot cope with negative values.
void add_refs(ApiVertexState& s, int range, std::initializer_list<std::int32_t> refs) {
  for (std::int32_t r : refs) {
    append_word(s, r);
    fold_range(s, range, r);
  }
}

// The same bits go into the current vertex's header and into object_flags, which thereby holds the
// union over all vertices and later decides the line layout.
void set_bits(ApiVertexState& s, std::uint32_t bits) {
  *s.header = static_cast<std::int32_t>(static_cast<std::uint32_t>(*s.header) | bits);
  s.object_flags |= bits;
}

// Raises a count field (bits `shift`..) of the header and the object maximum.
void raise_count(ApiVertexState& s, int shift, std::uint32_t mask, std::int32_t count) {
  // The header field is replaced, while the object's field keeps the larger value. Plain OR would
  // be wrong for counts: vertices with 1 and 2 motion vectors would yield 3. With shift 24 and
  // mask 0xF, a count of 2 replaces bits 24 to 27 and leaves the rest alone.
  const auto h = static_cast<std::uint32_t>(*s.header);
  *s.header = static_cast<std::int32_t>((h & ~(mask << shift)) | (static_cast<std::uint32_t>(count) << shift));
  if (static_cast<std::int32_t>((s.object_flags >> shift) & mask) < count)
    s.object_flags = (s.object_flags & ~(mask << shift)) | (static_cast<std::uint32_t>(count) << shift);
}

// These three work on a vertex header and on object_flags alike; for the latter they give the
// largest count found on one vertex.
std::uint32_t textures_of(std::uint32_t h) { return h & 0xFF; }
std::uint32_t users_of(std::uint32_t h) { return (h >> 16) & 0xFF; }
std::uint32_t motions_of(std::uint32_t h) { return (h >> 24) & 0xF; }

// One vertex's references, read from the store.
struct VertexRefs {
  std::int32_t point;
  std::int32_t normal;  // -1 none
  // Packed without gaps: the first-order pair comes first if present, then the three second-order
  // entries. A vertex with just second-order derivatives fills entries 0 to 2, and derivs is then
  // 3.
  std::int32_t deriv[5];
  int derivs;           // 0, 2 or 5 entries used
  std::int32_t tex[kApiMaxTextures];
  std::int32_t bump[kApiMaxTextures][2];  // -1 none
  std::int32_t motion[kApiMaxMotion];
  std::int32_t user[kApiMaxUsers];
  // Raw header word, needed to tell which order the packed derivatives belong to.
  std::uint32_t header;
  int textures, motions, users;
};

// Reads the vertex starting at word `first`. Result: its word count.
std::uint32_t read_vertex(const ApiVertexState& s, WordCursor& c, std::uint32_t first, VertexRefs* v) {
  // The words carry no tags, so the header alone says what follows: point, normal, derivative
  // pair, three second derivatives, textures, motions, users. The per-vertex calls therefore have
  // to be made in this order, with normals and each derivative group given at most once. A vertex
  // with a normal, one plain texture and one bumped texture takes 1+1+1+1+4 = 8 words.
  std::uint32_t w = first;
  const auto h = static_cast<std::uint32_t>(word_at(s, c, w++));
  // With a null `v` the vertex is merely measured, which is how api_vertex_offsets uses it.
  if (v) v->header = h;
  const std::int32_t point = word_at(s, c, w++);
  std::int32_t normal = -1;
  if (h & API_VERTEX_NORMAL) normal = word_at(s, c, w++);
  int derivs = 0;
  std::int32_t deriv[5];
  if (h & API_VERTEX_DERIV)
    for (int i = 0; i < 2; ++i) deriv[derivs++] = word_at(s, c, w++);
  if (h & API_VERTEX_DERIV2)
    for (int i = 0; i < 3; ++i) deriv[derivs++] = word_at(s, c, w++);
  const int textures = static_cast<int>(textures_of(h));
  for (int t = 0; t < textures; ++t) {
    std::int32_t word = word_at(s, c, w++);
    std::int32_t bu = -1, bv = -1;
    // A bumped texture is stored as -1, texture, bu, bv, and a plain one as a single word. The
    // marker cannot be mistaken for a texture index, because negative references are refused
    // before they are stored.
    if (word == -1) {
      word = word_at(s, c, w++);
      bu = word_at(s, c, w++);
      bv = word_at(s, c, w++);
    }
    if (v) {
      v->tex[t] = word;
      v->bump[t][0] = bu;
      v->bump[t][1] = bv;
    }
  }
  const int motions = static_cast<int>(motions_of(h));
  for (int m = 0; m < motions; ++m) {
    const std::int32_t word = word_at(s, c, w++);
    if (v) v->motion[m] = word;
  }
  const int users = static_cast<int>(users_of(h));
  for (int u = 0; u < users; ++u) {
    const std::int32_t word = word_at(s, c, w++);
    if (v) v->user[u] = word;
  }
  if (v) {
    v->point = point;
    v->normal = normal;
    // Entries beyond `derivs` have no defined value, so readers must stop at that count.
    std::memcpy(v->deriv, deriv, sizeof deriv);
    v->derivs = derivs;
    v->textures = textures;
    v->motions = motions;
    v->users = users;
  }
  // The store holds no vertex lengths, so sequential readers add this result to `first` to reach
  // the next header.
  return w - first;
}

// Calls `visit(kind, error, index)` for every vector reference of `v`, with
// the error number of a kind conflict at that place; stops when it returns 0.
template <typename Visit>
int for_each_ref(const VertexRefs& v, Visit visit) {
  // The point is passed on even when negative, since zt_api_vertex_add can store such a value; it
  // is up to the visitor to check it. Absent normals and bumps are skipped instead.
  if (!visit(API_KIND_POINT, 123, v.point)) return 0;
  if (v.normal >= 0 && !visit(API_KIND_NORMAL, 124, v.normal)) return 0;
  for (int i = 0; i < v.derivs; ++i) {
    // With both groups present, entries 0 and 1 are first-order and 2 to 4 second-order. When the
    // first-order pair is missing, entry 0 already belongs to the second order.
    const bool second = i >= 2 || !(v.header & API_VERTEX_DERIV);
    if (!visit(second ? API_KIND_DERIV2 : API_KIND_DERIV, second ? 126 : 125, v.deriv[i])) return 0;
  }
  for (int t = 0; t < v.textures; ++t) {
    if (!visit(API_KIND_TEXTURE, 127, v.tex[t])) return 0;
    for (int b = 0; b < 2; ++b)
      if (v.bump[t][b] >= 0 && !visit(API_KIND_BUMP, 128, v.bump[t][b])) return 0;
  }
  for (int m = 0; m < v.motions; ++m)
    if (!visit(API_KIND_MOTION, 129, v.motion[m])) return 0;
  for (int u = 0; u < v.users; ++u)
    if (!visit(API_KIND_USER, 130, v.user[u])) return 0;
  return 1;
}

// Position of a kind code in the fixed kind order (derivatives share one).
int kind_rank(std::uint32_t kind) {
  // Sharing a rank lets one vector serve as both a first and a second derivative without a
  // conflict. The ranks also fix the order in which api_vectors_sort lays out the kinds.
  switch (kind) {
    case API_KIND_POINT: return 0;
    case API_KIND_NORMAL: return 1;
    case API_KIND_DERIV:
    case API_KIND_DERIV2: return 2;
    case API_KIND_MOTION: return 3;
    case API_KIND_TEXTURE: return 4;
    case API_KIND_BUMP: return 5;
    case API_KIND_USER: return 6;
    default: return 7;  // unreferenced vectors go last
  }
}

// Marks the kind map from the vertices. Result: 0 after error 107 or 123-130.
int mark_kinds(ApiVertexState& s) {
  // Relies on a kind of 0 meaning that no reference has claimed the vector yet.
  WordCursor c{};
  VertexRefs v;
  std::uint32_t w = 0;
  for (std::uint32_t i = 0; i < s.vertex_count; ++i) {
    w += read_vertex(s, c, w, &v);
    const int ok = for_each_ref(v, [&](std::uint32_t kind, int error, std::int32_t index) {
      if (!check_vector_index(s, index)) return 0;
      ApiKindEntry& e = s.kind_map[index];
      // A vector can hold just one place in the sorted list, so it cannot serve two ranks. If
      // vector 4 is a point and is then met as a normal, error 124 is raised and marking stops.
      if (e.kind && e.kind != kind && kind_rank(e.kind) != kind_rank(kind)) {
        zt_debug("sorting overlapping vectors");
        zt_api_nerror(error, "vector %d multiply referenced for different types", index);
        return 0;
      }
      // The first reference decides the kind; later ones of the same rank leave it unchanged.
      if (!e.kind) e.kind = kind;
      return 1;
    });
    if (!ok) return 0;
  }
  return 1;
}

// Without a kind map the vectors keep their stored order, so the index passes through unchanged.
std::int32_t mapped(const ApiVertexState& s, std::int32_t index) {
  return s.kind_map ? static_cast<std::int32_t>(s.kind_map[index].new_index) : index;
}

}  // namespace

ApiVertexState& api_vertex_state() { return api_geometry()->vertex; }

int zt_api_vector_xyz_add(const float xyz[3]) {
  ModuleScope scope(MOD_API);
  // The store holds doubles for both entry points; widening a float to double loses nothing.
  const double wide[3] = {xyz[0], xyz[1], xyz[2]};
  add_vector(wide);
  return 1;
}

int zt_api_geovector_xyz_add(const double xyz[3]) {
  ModuleScope scope(MOD_API);
  add_vector(xyz);
  return 1;
}

int zt_api_vector_lookup(double xyz[3], std::int32_t index) {
  ApiVertexState& s = api_vertex_state();
  if (index < 0 || static_cast<std::uint32_t>(index) >= s.vector_count) {
    // Failure still writes zeros, so callers such as api_control_points_copy can use the result
    // without testing the return value.
    xyz[0] = xyz[1] = xyz[2] = 0;
    return 0;
  }
  std::memcpy(xyz, vector_at(s, static_cast<std::uint32_t>(index)), 3 * sizeof(double));
  return 1;
}

int zt_api_vertex_add(std::int32_t point) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  // The vertex is stored and counted before its point is checked. A refused point thus still takes
  // up a vertex number, and the numbers of later vertices do not shift. The header starts at 0 and
  // is filled in by the calls that follow.
  s.header = append_word(s, 0);
  append_word(s, point);
  ++s.vertex_count;
  // These counts belong to the current vertex alone and must restart here, as they feed both the
  // limits and the header's count fields.
  s.motion_count = s.texture_count = s.user_count = 0;
  if (point < 0) {
    zt_api_nerror(108, "negative value for a vector reference");
    return 0;
  }
  if (!check_vector_index(s, point)) return 0;
  // Reached just for valid points, so a refused one does not distort the range.
  fold_range(s, API_RANGE_POINT, point);
  return 1;
}

int zt_api_vertex_normal_add(std::int32_t normal) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 109, "N precedes first V") ||
      !check_refs(s, 110, "negative value for a normal reference", {normal}))
    return 0;
  // The words go in before the flag is set; all checks are done by now, so header and words stay
  // in step.
  add_refs(s, API_RANGE_NORMAL, {normal});
  set_bits(s, API_VERTEX_NORMAL);
  return 1;
}

int zt_api_vertex_deriv_add(std::int32_t du, std::int32_t dv) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 111, "D precedes first V") ||
      !check_refs(s, 112, "negative value for a derivative reference", {du, dv}))
    return 0;
  add_refs(s, API_RANGE_DERIV, {du, dv});
  set_bits(s, API_VERTEX_DERIV);
  return 1;
}

int zt_api_vertex_deriv2_add(std::int32_t duu, std::int32_t duv, std::int32_t dvv) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 113, "D precedes first V") ||
      !check_refs(s, 114, "negative value for a derivative reference", {duu, duv, dvv}))
    return 0;
  // Both derivative orders share one range, matching the rank they share in kind_rank.
  add_refs(s, API_RANGE_DERIV, {duu, duv, dvv});
  set_bits(s, API_VERTEX_DERIV2);
  return 1;
}

int zt_api_vertex_motion_add(std::int32_t motion) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 115, "M precedes first V")) return 0;
  // The limit matches the size of VertexRefs::motion, which read_vertex fills without a bounds
  // check of its own.
  if (s.motion_count >= kApiMaxMotion) {
    zt_api_nerror(187, "vertex with more than %d motion vectors", kApiMaxMotion);
    return 0;
  }
  if (!check_refs(s, 116, "negative value for a motion vector reference", {motion})) return 0;
  add_refs(s, API_RANGE_MOTION, {motion});
  raise_count(s, 24, 0xF, ++s.motion_count);
  set_bits(s, API_VERTEX_MOTION);
  s.motion_flag = 1;
  // api_control_points_copy uses this maximum to give each control point the same number of motion
  // blocks.
  if (s.motion_count > s.max_motion) s.max_motion = s.motion_count;
  return 1;
}

int zt_api_vertex_tex_add(std::int32_t texture, std::int32_t bu, std::int32_t bv) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 117, "T precedes first V")) return 0;
  if (s.texture_count >= kApiMaxTextures) {
    zt_api_nerror(118, "vertex with more than %d textures", kApiMaxTextures);
    return 0;
  }
  // Bumps count only as a pair: bu = 3 with bv = -1 is stored as a plain texture, without an
  // error.
  const bool bump = bu >= 0 && bv >= 0;
  const char* negative = "negative value for a texture coordinate reference";
  if (!(bump ? check_refs(s, 119, negative, {texture, bu, bv}) : check_refs(s, 119, negative, {texture})))
    return 0;
  if (bump) {
    // Marker telling read_vertex that three words follow for this texture.
    append_word(s, -1);
    add_refs(s, API_RANGE_TEXTURE, {texture});
    add_refs(s, API_RANGE_BUMP, {bu, bv});
    set_bits(s, API_VERTEX_BUMP);
  } else {
    add_refs(s, API_RANGE_TEXTURE, {texture});
  }
  raise_count(s, 0, 0xFF, ++s.texture_count);
  double xyz[3];
  zt_api_vector_lookup(xyz, texture);
  // One non-zero third coordinate marks this texture position for the whole object, and the mark
  // stays until the vertices are freed. The lookup cannot fail here, as check_refs has accepted
  // the index.
  if (xyz[2] != 0) s.texture_3d[s.texture_count - 1] = 1;
  return 1;
}

int zt_api_vertex_user_add(std::int32_t user) {
  ModuleScope scope(MOD_API);
  ApiVertexState& s = api_vertex_state();
  if (!vertex_open(s, 120, "U precedes first V")) return 0;
  // Keeps the vertex within VertexRefs::user, which read_vertex fills from the header's count.
  if (s.user_count >= kApiMaxUsers) {
    zt_api_nerror(121, "vertex with more than %d user vectors", kApiMaxUsers);
    return 0;
  }
  if (!check_refs(s, 122, "negative value for a user vector reference", {user})) return 0;
  add_refs(s, API_RANGE_USER, {user});
  raise_count(s, 16, 0xFF, ++s.user_count);
  return 1;
}

int zt_api_vertex_lookup(double xyz[3], std::int32_t vertex) {
  ApiVertexState& s = api_vertex_state();
  xyz[0] = xyz[1] = xyz[2] = 0;
  // Needs the table built by api_vertex_offsets; until then every vertex counts as unknown and
  // yields zeros.
  if (!s.offsets || vertex < 0 || static_cast<std::uint32_t>(vertex) >= s.vertex_count) return 0;
  WordCursor c{};
  // The point is the word right after the header, hence the + 1.
  return zt_api_vector_lookup(xyz, word_at(s, c, s.offsets[vertex] + 1));
}

void api_vectors_reset() { api_vectors_free(api_vertex_state()); }
void api_vertices_reset() { api_vertices_free(api_vertex_state()); }

void api_vectors_free(ApiVertexState& s) {
  api_chunks_free(&s.vectors, &s.last_vectors);
  api_free(s.kind_map);
  s.kind_map = nullptr;
  // The cached chunk has just been freed, so vector_at must start again from the new list.
  s.lookup_chunk = nullptr;
  s.lookup_chunk_number = -1;
  s.vector_count = 0;
  s.sorted = BoxVectorSizes{};
  reset_ranges(s);
}

void api_vertices_free(ApiVertexState& s) {
  api_chunks_free(&s.words, &s.last_words);
  api_free(s.offsets);
  api_free(s.use);
  s.offsets = s.use = nullptr;
  s.word_count = s.vertex_count = 0;
  // The old header lay in a freed chunk. Pointing at scratch keeps the pointer valid until the
  // next vertex is begun.
  s.header = &s.scratch;
  s.motion_count = s.texture_count = s.user_count = 0;
  s.object_flags = 0;
  s.motion_flag = s.max_motion = 0;
  std::memset(s.texture_3d, 0, sizeof s.texture_3d);
  if (s.vertex_flags) lib_tree_destroy(s.vertex_flags, 0);
  s.vertex_flags = nullptr;
  reset_ranges(s);
}

void api_vertex_offsets(int with_use) {
  // Vertices differ in length, so their starts can be found only by scanning from the beginning.
  // Run this again after adding vertices: lookups are bounded by the current vertex_count, not by
  // the size the table had when built.
  ApiVertexState& s = api_vertex_state();
  api_free(s.offsets);
  s.offsets = static_cast<std::uint32_t*>(api_alloc((s.vertex_count + 1) * sizeof(std::uint32_t)));
  WordCursor c{};
  std::uint32_t w = 0;
  for (std::uint32_t i = 0; i < s.vertex_count; ++i) {
    // If vertex 0 has a point and nothing else, it takes 2 words and vertex 1 starts at offset 2.
    s.offsets[i] = w;
    w += read_vertex(s, c, w, nullptr);
  }
  if (!with_use) return;
  api_free(s.use);
  s.use = static_cast<std::uint32_t*>(api_alloc((s.vertex_count + 1) * sizeof(std::uint32_t)));
  if (!s.kind_map) s.kind_map = static_cast<ApiKindEntry*>(api_alloc((s.vector_count + 1) * sizeof(ApiKindEntry)));
}

int api_vectors_overlap() {
  ApiVertexState& s = api_vertex_state();
  // Once sorted, the kinds themselves are tested: walking up the vector indices, the rank may not
  // drop. Unreferenced vectors are ignored.
  if (s.kind_map && s.sorted.total) {
    int seen_rank = -1;
    for (std::uint32_t i = 0; i < s.vector_count; ++i) {
      if (!s.kind_map[i].kind) continue;
      const int rank = kind_rank(s.kind_map[i].kind);
      if (rank < seen_rank) return 1;
      seen_rank = rank;
    }
    return 0;
  }
  // Without a sorted map, each non-empty range must start beyond the end of the one before it.
  // Points 0..7 with normals 5..9 overlap because 5 <= 7. Starting at -1 in a signed 64-bit value
  // lets a first range begin at index 0.
  std::int64_t largest = -1;
  for (int k = 0; k < API_RANGE_COUNT; ++k) {
    // The point range's minimum is pinned to 0, so its emptiness has to come from the vertex
    // count.
    const bool empty = k == API_RANGE_POINT ? s.vertex_count == 0 : s.range_max[k] < s.range_min[k];
    if (empty) continue;
    if (static_cast<std::int64_t>(s.range_min[k]) <= largest) return 1;
    largest = s.range_max[k];
  }
  return 0;
}

int api_vectors_sort() {
  ApiVertexState& s = api_vertex_state();
  // Marks from an earlier run must be cleared, or mark_kinds would take them for references
  // already made.
  if (!s.kind_map) s.kind_map = static_cast<ApiKindEntry*>(api_alloc((s.vector_count + 1) * sizeof(ApiKindEntry)));
  else std::memset(s.kind_map, 0, s.vector_count * sizeof(ApiKindEntry));
  if (!mark_kinds(s)) return 0;
  // Kind by kind in the fixed order, each kind keeping its vectors' order;
  // unreferenced vectors follow, so the element still holds every vector.
  std::uint32_t per_rank[8] = {};
  // A counting sort: count per rank, turn the counts into start positions, then hand out positions
  // in index order. Ranks 0, 1, 0, 7 give starts 0 for rank 0, 2 for rank 1 and 3 for rank 7, so
  // the four vectors move to 0, 2, 1, 3.
  for (std::uint32_t i = 0; i < s.vector_count; ++i) ++per_rank[kind_rank(s.kind_map[i].kind)];
  std::uint32_t next[8];
  std::uint32_t start = 0;
  for (int r = 0; r < 8; ++r) {
    next[r] = start;
    start += per_rank[r];
  }
  for (std::uint32_t i = 0; i < s.vector_count; ++i) s.kind_map[i].new_index = next[kind_rank(s.kind_map[i].kind)]++;
  // A non-zero total also tells api_vectors_overlap and api_vector_list_create that new_index is
  // filled in. It includes unreferenced vectors, so it can exceed the sum of the kinds.
  s.sorted.total = static_cast<std::int32_t>(s.vector_count);
  s.sorted.points = static_cast<std::int32_t>(per_rank[0]);
  s.sorted.normals = static_cast<std::int32_t>(per_rank[1]);
  s.sorted.derivs = static_cast<std::int32_t>(per_rank[2]);
  s.sorted.motions = static_cast<std::int32_t>(per_rank[3]);
  s.sorted.textures = static_cast<std::int32_t>(per_rank[4]);
  s.sorted.bumps = static_cast<std::int32_t>(per_rank[5]);
  s.sorted.users = static_cast<std::int32_t>(per_rank[6]);
  return 1;
}

int api_vector_counts(BoxVectorSizes* counts) {
  ApiVertexState& s = api_vertex_state();
  // Asking for the counts may sort as a side effect, after which the vertex lines and the vector
  // list both use the new numbers. A kind conflict makes the call fail.
  if (api_vectors_overlap()) {
    if (!api_vectors_sort()) return 0;
    *counts = s.sorted;
    return 1;
  }
  // Counts the whole stretch from lowest to highest index, including vectors in between that no
  // vertex uses: 5..9 gives 5.
  auto span = [&](int k) {
    return s.range_max[k] < s.range_min[k] ? 0 : static_cast<std::int32_t>(s.range_max[k] - s.range_min[k] + 1);
  };
  counts->total = static_cast<std::int32_t>(s.vector_count);
  // Points are counted from vector 0, so unreferenced vectors ahead of the first used point are
  // included.
  counts->points = s.vertex_count ? static_cast<std::int32_t>(s.range_max[API_RANGE_POINT] + 1) : 0;
  counts->normals = span(API_RANGE_NORMAL);
  counts->derivs = span(API_RANGE_DERIV);
  counts->motions = span(API_RANGE_MOTION);
  counts->textures = span(API_RANGE_TEXTURE);
  counts->bumps = span(API_RANGE_BUMP);
  counts->users = span(API_RANGE_USER);
  return 1;
}

Tag api_vector_list_create() {
  ApiVertexState& s = api_vertex_state();
  if (s.vector_count == 0) return 0;
  Tag tag = 0;
  auto* out = static_cast<double*>(zt_scene_create(&tag, SCENE_GEOVECTOR, static_cast<SceneArg>(s.vector_count)));
  if (!out) return 0;
  // With a kind map the vectors go where the vertex lines will look for them.
  const bool sorted = s.kind_map && s.sorted.total;
  for (std::uint32_t i = 0; i < s.vector_count; ++i) {
    // A map alone is not enough, since api_vertex_offsets can allocate one before any sorting has
    // filled in new_index.
    const std::uint32_t at = sorted ? s.kind_map[i].new_index : i;
    std::memcpy(out + 3 * at, vector_at(s, i), 3 * sizeof(double));
  }
  zt_scene_edit_end(tag);
  // The map is dropped here, and mapped() then returns old indices. Vertex lines that depend on
  // sorted numbers must therefore be built before this call.
  api_free(s.kind_map);
  s.kind_map = nullptr;
  s.sorted = BoxVectorSizes{};
  return tag;
}

BoxVertexContent api_vertex_layout(int normals, int derivs, int derivs2, int motion_count, int texture_count, int bumps,
                                   int user_count) {
  BoxVertexContent layout{};
  // Entry 0 of a line is the point, so offset 0 is free to mean that a group is absent. With
  // normals, one motion and two bumped textures, the offsets are normal 1, motion 2, texture 3 and
  // bump 5, and the line size is 9. Offsets and sizes are stored in 8 bits, so the total must stay
  // below 256.
  int at = 1;
  auto place = [&at](std::uint8_t* offset, int entries) {
    if (entries <= 0) return;
    *offset = static_cast<std::uint8_t>(at);
    at += entries;
  };
  place(&layout.normal_offset, normals ? 1 : 0);
  place(&layout.motion_offset, motion_count);
  layout.motion_count = static_cast<std::uint8_t>(motion_count);
  place(&layout.deriv_offset, derivs ? 2 : 0);
  place(&layout.deriv2_offset, derivs2 ? 3 : 0);
  place(&layout.texture_offset, texture_count);
  layout.texture_count = static_cast<std::uint8_t>(texture_count);
  // Each texture gets two bump entries as soon as one vertex has bumps; textures without them keep
  // -1 there.
  const int bump_entries = bumps ? 2 * texture_count : 0;
  place(&layout.bump_offset, bump_entries);
  layout.bump_count = static_cast<std::uint8_t>(bump_entries);
  place(&layout.user_offset, user_count);
  layout.user_count = static_cast<std::uint8_t>(user_count);
  layout.line_size = static_cast<std::uint8_t>(at);
  return layout;
}

void api_vertex_layout_from_flags(BoxVertexContent* layout, std::uint32_t* vertex_count) {
  ApiVertexState& s = api_vertex_state();
  // Holds the union of the flag bits and the maximum of each count, so one layout fits the fullest
  // vertex in every group.
  const std::uint32_t f = s.object_flags;
  const int textures = static_cast<int>(textures_of(f));
  *layout = api_vertex_layout(f & API_VERTEX_NORMAL, f & API_VERTEX_DERIV, f & API_VERTEX_DERIV2,
                              static_cast<int>(motions_of(f)), textures, textures && (f & API_VERTEX_BUMP),
                              static_cast<int>(users_of(f)));
  std::uint32_t count = s.vertex_count;
  // Call this before api_vertex_list_build, which overwrites the use marks with new vertex
  // numbers: the first used vertex becomes 0 and unused ones become non-zero, so counting
  // afterwards would go wrong.
  if (s.use) {
    count = 0;
    for (std::uint32_t i = 0; i < s.vertex_count; ++i) count += s.use[i] != 0;
  }
  *vertex_count = count;
}

// `lines` needs room for line_size entries per vertex counted by api_vertex_layout_from_flags. A
// return of 0 leaves the lines partly filled.
int api_vertex_list_build(std::int32_t* lines, const BoxVertexContent& layout) {
  ApiVertexState& s = api_vertex_state();
  WordCursor c{};
  VertexRefs v;
  std::uint32_t w = 0;
  std::int32_t* line = lines;
  std::int32_t renumbered = 0;
  for (std::uint32_t i = 0; i < s.vertex_count; ++i) {
    w += read_vertex(s, c, w, &v);
    // The use marks turn into a map from old to new vertex numbers: {1, 0, 1} becomes {0, -1, 1}.
    // That makes this a single pass; a second run would read the new numbers as marks.
    if (s.use) {
      if (!s.use[i]) {
        s.use[i] = static_cast<std::uint32_t>(-1);
        continue;
      }
      s.use[i] = static_cast<std::uint32_t>(renumbered++);
    }
    // Every index is checked before it is written: a refused reference
    // keeps its vertex's number but must not reach the element.
    if (!for_each_ref(v, [&](std::uint32_t, int, std::int32_t index) { return check_vector_index(s, index); }))
      return 0;
    // Entries this vertex does not supply stay -1, as the layout is sized for the whole object.
    for (int e = 0; e < layout.line_size; ++e) line[e] = -1;
    line[0] = mapped(s, v.point);
    if (layout.normal_offset && v.normal >= 0) line[layout.normal_offset] = mapped(s, v.normal);
    const bool has_first = v.header & API_VERTEX_DERIV;
    for (int d = 0; d < v.derivs; ++d) {
      const bool second = d >= 2 || !has_first;
      // With both orders present, d = 3 is the second of the second-order entries and goes to
      // deriv2_offset + 1. With second order alone, d = 1 lands in the same place.
      const int slot = second ? layout.deriv2_offset + (has_first ? d - 2 : d) : layout.deriv_offset + d;
      if (second ? layout.deriv2_offset : layout.deriv_offset) line[slot] = mapped(s, v.deriv[d]);
    }
    for (int t = 0; t < v.textures && t < layout.texture_count; ++t) {
      line[layout.texture_offset + t] = mapped(s, v.tex[t]);
      if (!layout.bump_count) continue;
      for (int b = 0; b < 2; ++b) {
        const std::int32_t bump = v.bump[t][b];
        // The pairs are interleaved by texture, so the second bump of texture 1 goes to
        // bump_offset + 3.
        if (bump >= 0) line[layout.bump_offset + 2 * t + b] = mapped(s, bump);
      }
    }
    for (int m = 0; m < v.motions && m < layout.motion_count; ++m) line[layout.motion_offset + m] = mapped(s, v.motion[m]);
    for (int u = 0; u < v.users && u < layout.user_count; ++u) line[layout.user_offset + u] = mapped(s, v.user[u]);
    line += layout.line_size;
  }
  return 1;
}

void api_control_points_copy(int surface_type, double* scalars, std::uint32_t* position, const ztDlist* list) {
  ApiVertexState& s = api_vertex_state();
  const int n = list->count;
  const bool rational = list->type == 6;
  // Motion blocks use the object's maximum rather than each vertex's own count, so the block size
  // is the same for all control points.
  const int motions = surface_type == 1 ? s.max_motion : 0;
  // Values are stored by component, not by point: n x values, n y values, n z values, n weights if
  // rational, then 3n values per motion step.
  double* run = scalars + *position;
  std::uint32_t headers = 0;
  WordCursor c{};
  VertexRefs v;
  for (int j = 0; j < n; ++j) {
    std::int32_t vertex;
    double weight = 1;
    if (rational) {
      // Rational entries are 16 bytes long, with the vertex number at byte 0 and the weight at
      // byte 8.
      const auto* ref = static_cast<const std::uint8_t*>(list->data) + 16 * j;
      std::memcpy(&vertex, ref, sizeof vertex);
      std::memcpy(&weight, ref + 8, sizeof weight);
    } else {
      vertex = static_cast<const std::int32_t*>(list->data)[j];
    }
    double xyz[3] = {0, 0, 0};
    // An unknown vertex is not an error here; its coordinates and motions are written as zeros, so
    // the run keeps its full length.
    const bool known = s.offsets && vertex >= 0 && static_cast<std::uint32_t>(vertex) < s.vertex_count;
    if (known) {
      read_vertex(s, c, s.offsets[vertex], &v);
      // ORed counts are no longer true counts; they serve just for the non-zero tests behind the
      // warnings, which appear at most once per list.
      headers |= v.header;
      zt_api_vector_lookup(xyz, v.point);
    }
    for (int d = 0; d < 3; ++d) run[d * n + j] = xyz[d];
    if (rational) run[3 * n + j] = weight;
    double* motion_run = run + (3 + rational) * n;
    for (int m = 0; m < motions; ++m) {
      double dm[3] = {0, 0, 0};
      // A vertex with fewer motion vectors than the maximum gets zeros for the rest.
      if (known && m < v.motions) zt_api_vector_lookup(dm, v.motion[m]);
      for (int d = 0; d < 3; ++d) motion_run[3 * n * m + d * n + j] = dm[d];
    }
  }
  *position += static_cast<std::uint32_t>(n * (3 + rational + 3 * motions));
  // The position has moved past this run, ready for the next list: four rational points with one
  // motion step take 4 * (3 + 1 + 3) = 28 values.
  if (headers & API_VERTEX_NORMAL) zt_api_nwarning(51, "ignoring ctrl point normals");
  if (headers & (API_VERTEX_DERIV | API_VERTEX_DERIV2)) zt_api_nwarning(52, "ignoring ctrl point derivatives");
  if (textures_of(headers)) zt_api_nwarning(53, "ignoring ctrl point textures");
  if (headers & API_VERTEX_BUMP) zt_api_nwarning(54, "ignoring ctrl point bumps");
  if (users_of(headers)) zt_api_nwarning(55, "ignoring ctrl point user vectors");
}

int zt_api_vertex_flags_add(int flags, std::int32_t value) {
  ModuleScope scope(MOD_API);
  static constexpr std::int32_t kCodes[] = {0, 3, 5, 4, 1};
  // The range check guards the table index below. An unknown value is reported, but the call still
  // returns 1 and stores nothing.
  if (flags < 0 || flags > 4) {
    zt_api_nerror(147, "unknown vertex flags: %d", flags);
    return 1;
  }
  ApiVertexState& s = api_vertex_state();
  if (!s.vertex_flags)
    s.vertex_flags = lib_tree_create(nullptr, LIBTREE_OWNS_POOL, sizeof(std::int32_t), sizeof(ApiVertexFlag));
  // The flag belongs to the vertex last begun; before the first vertex the key is -1.
  const std::int32_t vertex = static_cast<std::int32_t>(s.vertex_count) - 1;
  // The argument is translated through the table, so flags = 2 is stored as code 5.
  const ApiVertexFlag flag{kCodes[flags], value};
  lib_tree_insert(s.vertex_flags, &vertex, &flag);
  return 1;
}

namespace {

// Reads vertex `vertex` when it is known. Result: false for an unknown one.
bool vertex_refs(std::int32_t vertex, VertexRefs* v) {
  ApiVertexState& s = api_vertex_state();
  // On false `v` is left unset, so callers must not read its fields.
  if (!s.offsets || vertex < 0 || static_cast<std::uint32_t>(vertex) >= s.vertex_count) return false;
  WordCursor c{};
  read_vertex(s, c, s.offsets[vertex], v);
  return true;
}

// Fills `count` float triples from `refs` (`have` of them present).
void fill_triples(const std::int32_t* refs, int have, int count, float (*vectors)[3], std::int32_t* indices) {
  for (int i = 0; i < count; ++i) {
    double xyz[3] = {0, 0, 0};
    // The test on `have` comes first so that unset references are not read. Missing or
    // unresolvable entries get index -1 and a zero triple.
    indices[i] = i < have && zt_api_vector_lookup(xyz, refs[i]) ? refs[i] : -1;
    for (int d = 0; d < 3; ++d) vectors[i][d] = static_cast<float>(xyz[d]);
  }
}

}  // namespace

void api_vertex_get_position(std::int32_t vertex, double point[3], std::int32_t* index) {
  VertexRefs v;
  // Zeros and index -1 are what the caller sees for an unknown vertex or a point that names no
  // vector.
  point[0] = point[1] = point[2] = 0;
  *index = vertex_refs(vertex, &v) && zt_api_vector_lookup(point, v.point) ? v.point : -1;
}

void api_vertex_get_motion(std::int32_t vertex, float (*vectors)[3], std::int32_t* indices) {
  VertexRefs v;
  const bool known = vertex_refs(vertex, &v);
  // The number of triples written is the object's largest motion count, not this vertex's own, so
  // both output arrays must hold that many.
  fill_triples(v.motion, known ? v.motions : 0, static_cast<int>(motions_of(api_vertex_state().object_flags)), vectors,
               indices);
}

void api_vertex_get_textures(std::int32_t vertex, float (*vectors)[3], std::int32_t* indices) {
  VertexRefs v;
  const bool known = vertex_refs(vertex, &v);
  // Sized by the object's largest texture count in the same way; bump references are not reported.
  fill_triples(v.tex, known ? v.textures : 0, static_cast<int>(textures_of(api_vertex_state().object_flags)), vectors,
               indices);
}
