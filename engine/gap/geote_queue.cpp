// The refinement queue: triangles beyond a tolerance, bucketed by how far
// their error exceeds it relative to the worst one, so that each bucket's
// binary max-heap stays small. Every triangle holds its bucket and heap
// position, which makes removal and re-keying logarithmic. The grading
// queue keeps one stack per whole degree of the smallest angle and lets
// entries go stale instead of removing them.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "gap/geote_delaunay.h"

namespace {

constexpr int kBuckets = 64;
constexpr double kPi = 3.14159265358979323846;

bool queueable(const MeshTriangle* t) {
  return geote_triangle_real(t) && (t->edge_flags & (kMeshOutside | kMeshGivenUp)) == 0;
}

bool active(const RefineQueue* q, int k) { return q->approx->constants[k] > 0; }

// The first non-zero error decides. An entry with no error at all also yields 2, so callers test
// exceeds() first.
int criterion(const RefineEntry& e) {
  if (e.error[0] != 0) return 0;
  return e.error[1] != 0 ? 1 : 2;
}

// a lies above b: an earlier criterion, or the same one with a larger error.
bool above(const RefineEntry& a, const RefineEntry& b) {
  int ka = criterion(a), kb = criterion(b);
  return ka != kb ? ka < kb : a.error[ka] > b.error[kb];
}

RefineEntry* slot(const RefineQueue* q, int bucket, std::uint32_t i) {
  return geozt_vararray_at<RefineEntry>(&q->bucket[bucket], i);
}

// Heap moves go through here so that the triangle's stored bucket and index follow its entry;
// removal and re-keying find the entry by them.
void place(RefineQueue* q, int bucket, std::uint32_t i, const RefineEntry& e) {
  *slot(q, bucket, i) = e;
  e.triangle->queue_bucket = static_cast<std::uint16_t>(bucket);
  e.triangle->queue_index = i;
}

// The entry is held aside while smaller parents move down, and is written once at its final place;
// from index 5 the path is 2, then 1.
void sift_up(RefineQueue* q, int bucket, std::uint32_t i) {
  RefineEntry e = *slot(q, bucket, i);
  while (i > 1 && above(e, *slot(q, bucket, i / 2))) {
    place(q, bucket, i, *slot(q, bucket, i / 2));
    i /= 2;
  }
  place(q, bucket, i, e);
}

void sift_down(RefineQueue* q, int bucket, std::uint32_t i) {
  // num counts the unused slot 0, so the last valid index is n - 1 and a child index of n or more
  // means a leaf.
  std::uint32_t n = q->bucket[bucket].num;
  RefineEntry e = *slot(q, bucket, i);
  for (;;) {
    std::uint32_t child = 2 * i;
    if (child >= n) break;
    if (child + 1 < n && above(*slot(q, bucket, child + 1), *slot(q, bucket, child))) ++child;
    if (!above(*slot(q, bucket, child), e)) break;
    place(q, bucket, i, *slot(q, bucket, child));
    i = child;
  }
  place(q, bucket, i, e);
}

// The bucket of an error beyond tolerance k: the worst errors go to 0.
std::uint16_t bucket_of(const RefineQueue* q, int k, double error) {
  // With tolerance 1 and range 4, error 2 gives 16 and bucket 47, while error 5 gives 64, is
  // capped at 63 and lands in bucket 0. The cap also takes errors that grow past the largest one
  // measured at the fill.
  double excess = (error - q->tolerance[k]) * kBuckets / q->excess_range[k];
  return static_cast<std::uint16_t>(kBuckets - 1 - static_cast<int>(std::min(std::floor(excess), kBuckets - 1.0)));
}

// The errors of t beyond their tolerances (0 otherwise), measured lazily:
// without `any`, measuring stops at the first one exceeded.
RefineEntry measure(const RefineQueue* q, MeshTriangle* t) {
  RefineEntry e{t, {0, 0, 0}};
  const ApproxRecord* a = q->approx;
  for (int k = 0; k < 3; ++k) {
    if (!active(q, k)) continue;
    double error = k == 0   ? geote_length_error(t, q->view, a)
                   : k == 1 ? geote_distance_error(t, q->surface, q->view, a)
                            : geote_angle_error(t, q->view, a);
    if (error > q->tolerance[k]) {
      e.error[k] = error;
      // One exceeded tolerance already settles both exceeds() and criterion(); the errors not
      // measured stay 0.
      if (!a->any) break;
    }
  }
  return e;
}

// With `any` a triangle is refined only when it exceeds every active
// tolerance.
bool exceeds(const RefineQueue* q, const RefineEntry& e) {
  bool some = false;
  for (int k = 0; k < 3; ++k) {
    if (!active(q, k)) continue;
    if (e.error[k] != 0) some = true;
    else if (q->approx->any) return false;
  }
  return some;
}

// Appends without restoring heap order: the fill heapifies afterwards, geote_queue_update sifts
// the entry up, and the grading queue uses the array as a plain stack.
void push(RefineQueue* q, int bucket, const RefineEntry& e) {
  VarArray* heap = &q->bucket[bucket];
  geozt_vararray_reserve(heap, 1);
  place(q, bucket, heap->num++, e);
  ++q->count;
}

void init_queue(RefineQueue* q, const ApproxRecord* approx, const RegionSurface* surface, const ApproxView* view) {
  q->approx = approx;
  q->surface = surface;
  q->view = view;
  q->count = 0;
  for (int k = 0; k < 3; ++k) q->tolerance[k] = q->excess_range[k] = 0;
  for (VarArray& b : q->bucket) {
    geozt_vararray_init(&b, sizeof(RefineEntry));
    geozt_vararray_reserve(&b, 1);
    // Slot 0 stays unused so that i / 2 and 2 * i give parent and children; a bucket is therefore
    // empty at num 1, not 0.
    b.num = 1;  // heaps start at 1
  }
}

template <typename Visit>
void for_each_triangle(ChunkList* list, Visit visit) {
  for (ChunkList* c = list; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t k = 0; k < c->used; ++k) visit(&triangles[k]);
  }
}

}  // namespace

void geote_fill_refine_buckets(RefineQueue* q, const ApproxRecord* approx, const RegionSurface* surface,
                               const ApproxView* view, ChunkList* list) {
  init_queue(q, approx, surface, view);
  q->tolerance[0] = approx->constants[0];
  q->tolerance[1] = approx->constants[1];
  // The angle in degrees becomes 1 - cos, the form compared with geote_angle_error: 60 degrees
  // gives 0.5.
  q->tolerance[2] = 1 - std::cos(approx->constants[2] * kPi / 180);
  VarArray measured;
  geozt_vararray_init(&measured, sizeof(RefineEntry));
  // Entries are collected first because bucket_of needs the excess range, which is known only once
  // the largest error of each criterion has been seen.
  double largest[3] = {0, 0, 0};
  for_each_triangle(list, [&](MeshTriangle* t) {
    t->queue_bucket = kMeshNoBucket;
    t->queue_index = 0;
    if (!queueable(t)) return;
    RefineEntry e = measure(q, t);
    if (!exceeds(q, e)) return;
    for (int k = 0; k < 3; ++k) largest[k] = std::max(largest[k], e.error[k]);
    geozt_vararray_reserve(&measured, 1);
    *geozt_vararray_at<RefineEntry>(&measured, measured.num++) = e;
  });
  // A criterion that no triangle exceeds takes its tolerance as the range, so that errors
  // appearing during refinement can still be bucketed: tolerance 0.5 and error 0.75 give 32, hence
  // bucket 31.
  for (int k = 0; k < 3; ++k)
    q->excess_range[k] = largest[k] > q->tolerance[k] ? largest[k] - q->tolerance[k] : q->tolerance[k];
  for (std::uint32_t i = 0; i < measured.num; ++i) {
    const RefineEntry& e = *geozt_vararray_at<RefineEntry>(&measured, i);
    int k = criterion(e);
    push(q, bucket_of(q, k, e.error[k]), e);
  }
  geozt_vararray_free(&measured);
  // Bottom-up heap construction (Floyd) of every bucket.
  for (int b = 0; b < kBuckets; ++b)
    for (std::uint32_t i = q->bucket[b].num / 2; i >= 1; --i) sift_down(q, b, i);
}

RefineKey geote_refine_key(const RefineQueue* q, const MeshTriangle* t) {
  if (!queueable(t)) return {kMeshNoBucket, 2, 0};
  RefineEntry e = measure(q, const_cast<MeshTriangle*>(t));
  if (!exceeds(q, e)) return {kMeshNoBucket, 2, 0};
  int k = criterion(e);
  return {bucket_of(q, k, e.error[k]), k, e.error[k]};
}

// Does nothing for a triangle that is not queued, which lets geote_queue_update call it
// unconditionally.
void geote_heap_remove(RefineQueue* q, MeshTriangle* t) {
  int b = t->queue_bucket;
  if (b >= kBuckets) return;
  std::uint32_t i = t->queue_index;
  VarArray* heap = &q->bucket[b];
  assert(i >= 1 && i < heap->num && slot(q, b, i)->triangle == t);
  RefineEntry last = *slot(q, b, --heap->num);
  --q->count;
  t->queue_bucket = kMeshNoBucket;
  t->queue_index = 0;
  // The removed entry was itself the last one, so there is no hole to fill.
  if (i == heap->num) return;
  place(q, b, i, last);
  // The last entry may come from another subtree, so it can belong above or below the hole. The
  // index is read again because sift_up may have moved it.
  sift_up(q, b, i);
  sift_down(q, b, last.triangle->queue_index);
}

void geote_queue_update(RefineQueue* q, MeshTriangle* t) {
  RefineKey key = geote_refine_key(q, t);
  RefineEntry e{t, {0, 0, 0}};
  // Only the deciding error is kept, which is all that above() compares. For an unqueueable
  // triangle the key still names criterion 2, so the index is valid.
  e.error[key.criterion] = key.error;
  if (key.bucket != kMeshNoBucket && t->queue_bucket == key.bucket) {
    std::uint32_t i = t->queue_index;
    *slot(q, key.bucket, i) = e;
    sift_up(q, key.bucket, i);
    sift_down(q, key.bucket, t->queue_index);
    return;
  }
  // The old entry has to go before the push, which overwrites the bucket and index that locate it.
  geote_heap_remove(q, t);
  if (key.bucket == kMeshNoBucket) return;
  push(q, key.bucket, e);
  sift_up(q, key.bucket, t->queue_index);
}

// The lowest non-empty bucket comes first, whatever its criterion; criteria are ranked only among
// entries of the same bucket.
MeshTriangle* geote_refine_top(const RefineQueue* q) {
  if (q->count == 0) return nullptr;
  for (int b = 0; b < kBuckets; ++b)
    if (q->bucket[b].num > 1) return slot(q, b, 1)->triangle;
  return nullptr;
}

void geote_fill_grade_buckets(GradeQueue* q, const ApproxRecord* grading, const RegionSurface* surface,
                              const ApproxView* view, ChunkList* list) {
  init_queue(q, grading, surface, view);
  for_each_triangle(list, [&](MeshTriangle* t) {
    // Cleared before the update, which compares the new bucket with the stored one and would
    // otherwise write to a slot left from an earlier queue.
    t->queue_bucket = kMeshNoBucket;
    t->queue_index = 0;
    geote_grade_queue_update(q, t);
  });
}

void geote_grade_queue_update(GradeQueue* q, MeshTriangle* t) {
  if (!queueable(t)) {
    // The entry stays in its stack and in count; geote_grade_top discards it when it surfaces.
    t->queue_bucket = kMeshNoBucket;
    return;
  }
  double angle = geote_min_angle(t, q->surface, q->view, q->approx);
  // Written as a negation so that an angle that is not a number is turned away too.
  if (!(angle < q->approx->grading)) {
    t->queue_bucket = kMeshNoBucket;
    return;
  }
  // An angle of 17.8 degrees goes to bucket 17. Entries within one bucket are not ordered by
  // angle, so replacing one in place needs no sifting.
  auto bucket = static_cast<std::uint16_t>(std::min(static_cast<int>(angle), kBuckets - 1));
  RefineEntry e{t, {angle, 0, 0}};
  if (t->queue_bucket == bucket) {
    *slot(q, bucket, t->queue_index) = e;
    return;
  }
  push(q, bucket, e);  // an older entry elsewhere goes stale
}

MeshTriangle* geote_grade_top(GradeQueue* q) {
  // A grading angle of 20.5 scans buckets 0 to 20, the highest an accepted angle can reach.
  // grade_mesh caps the angle at 30, which keeps the scan below kBuckets.
  int buckets = static_cast<int>(std::ceil(q->approx->grading));
  for (int b = 0; b < buckets; ++b) {
    VarArray* stack = &q->bucket[b];
    while (stack->num > 1) {
      std::uint32_t i = stack->num - 1;
      MeshTriangle* t = slot(q, b, i)->triangle;
      // An entry is current only if its triangle points back to this very slot; after a push
      // elsewhere the older entry no longer matches.
      if (t->queue_bucket == b && t->queue_index == i && queueable(t)) return t;
      // A current entry whose triangle may no longer be queued is released before it is dropped,
      // so that a later update does not take the vacated slot for its own.
      if (t->queue_bucket == b && t->queue_index == i) t->queue_bucket = kMeshNoBucket;
      --stack->num;
      --q->count;
    }
  }
  return nullptr;
}

void geote_grade_pop(GradeQueue* q) {
  MeshTriangle* t = geote_grade_top(q);
  if (t == nullptr) return;
  // geote_grade_top has just trimmed the stale entries above t, so t is the last entry of its
  // stack and lowering num removes exactly that one.
  --q->bucket[t->queue_bucket].num;
  --q->count;
  t->queue_bucket = kMeshNoBucket;
}

// Triangles keep their stored bucket and index; the next fill resets them before use.
void geote_queue_free(RefineQueue* q) {
  for (VarArray& b : q->bucket) geozt_vararray_free(&b);
  q->count = 0;
}
