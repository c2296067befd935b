/*
 * Splits, reverses, elevates and trims piecewise Bézier data, kept as one array per coordinate in
 * which neighbouring segments share their end value, so segment k of degree d starts at k * d. The
 * geoev_bezier_ functions work on single segments in storage the caller provides.
 * geoev_elevate_degree and geoev_trim_range handle whole arrays and may allocate their results,
 * which go back through geoev_elevate_free and geoev_trim_range_free. Trimming applies the
 * single-segment splits to the end segments of its own copy.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "gap/geoev.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// Keeps the point total within the 32 bits of `out_points`.
constexpr std::uint64_t kCountLimit = 0xFFFFFFFEu;

void report(int code, const char* text, bool error) {
  ModuleScope scope(MOD_GEOEV);
  if (error) {
    zt_nerror(code, "%s", text);
  } else {
    zt_nwarning(code, "%s", text);
  }
}

// Right part (x to 1) of one segment in place: after the forward sweeps
// b[k] holds the last value of level d − k.
void right_in_place(double* b, int d, double x) {
  // Rising k leaves b[k + 1] at the previous level when it is read. For 0, 2, 4 at x = 0.5 the
  // sweeps give 1, 3, 4 and then 2, 3, 4.
  for (int r = 1; r <= d; ++r)
    for (int k = 0; k <= d - r; ++k) b[k] += x * (b[k + 1] - b[k]);
}

// Left part (0 to x) in place, sweeping from the high end: b[k] ends as the
// first value of level k.
void left_in_place(double* b, int d, double x) {
  // Falling k keeps b[k - 1] at the previous level: 0, 2, 4 at x = 0.5 becomes 0, 1, 3 and then 0,
  // 1, 2.
  for (int r = 1; r <= d; ++r)
    for (int k = d; k >= r; --k) b[k] = b[k - 1] + x * (b[k] - b[k - 1]);
}

// Degree elevation of values `stride` apart from d to q (room for q + 1).
void elevate_strided(double* p, int stride, int d, int q) {
  // Each pass raises the degree by one, with j falling so that p[j - 1] is still the old value: 0,
  // 6 becomes 0, 3, 6 and then 0, 2, 4, 6.
  for (int r = d; r < q; ++r) {
    p[(r + 1) * stride] = p[r * stride];
    for (int j = r; j >= 1; --j)
      p[j * stride] += (static_cast<double>(j) / (r + 1)) * (p[(j - 1) * stride] - p[j * stride]);
  }
}

void copy_strided(double* to, int to_stride, const double* from, int from_stride, int count) {
  for (int k = 0; k < count; ++k) to[k * to_stride] = from[k * from_stride];
}

void elevate_curve(const double* in, double* out, double* work, int d, int q, std::uint32_t breakpoints) {
  for (std::uint32_t k = 0; k + 1 < breakpoints; ++k) {
    std::memcpy(work, in + std::size_t{k} * d, sizeof(double) * (d + 1));
    elevate_strided(work, 1, d, q);
    // The value shared with the next segment is left for that segment to write; the very last one
    // is stored after the loop.
    std::memcpy(out + std::size_t{k} * q, work, sizeof(double) * q);
  }
  out[std::size_t{breakpoints - 1} * q] = in[std::size_t{breakpoints - 1} * d];
}

void elevate_surface(const double* in, double* out, double* work, const std::uint16_t* d, const std::uint16_t* q,
                     const std::uint32_t* counts) {
  std::size_t row_in = std::size_t{counts[0] - 1} * d[0] + 1;
  std::size_t row_out = std::size_t{counts[0] - 1} * q[0] + 1;
  for (std::uint32_t kv = 0; kv + 1 < counts[1]; ++kv) {
    for (std::uint32_t ku = 0; ku + 1 < counts[0]; ++ku) {
      const double* patch_in = in + kv * d[1] * row_in + std::size_t{ku} * d[0];
      double* block = out + kv * q[1] * row_out + std::size_t{ku} * q[0];
      for (int j = 0; j <= d[1]; ++j) {
        std::memcpy(work, patch_in + j * row_in, sizeof(double) * (d[0] + 1));
        elevate_strided(work, 1, d[0], q[0]);
        std::memcpy(block + j * row_out, work, sizeof(double) * (q[0] + 1));
      }
      // Column 0 must be done again for each patch, because the row pass has just overwritten the
      // column shared with the previous patch with values not yet elevated in v.
      for (int c = 0; c <= q[0]; ++c) {
        copy_strided(work, 1, block + c, static_cast<int>(row_out), d[1] + 1);
        elevate_strided(work, 1, d[1], q[1]);
        copy_strided(block + c, static_cast<int>(row_out), work, 1, q[1] + 1);
      }
    }
  }
}
}  // namespace

void geoev_bezier_right(double* const* in, int n, std::uint16_t degree, double x, double* const* out) {
  for (int i = 0; i < n; ++i) {
    if (out[i] != in[i]) std::memmove(out[i], in[i], sizeof(double) * (degree + 1));
    right_in_place(out[i], degree, x);
  }
}

void geoev_bezier_left(double* const* in, int n, std::uint16_t degree, double x, double* const* out) {
  for (int i = 0; i < n; ++i) {
    if (out[i] != in[i]) std::memmove(out[i], in[i], sizeof(double) * (degree + 1));
    left_in_place(out[i], degree, x);
  }
}

void geoev_bezier_halve(double* const* in, int n, std::uint16_t degree, double* const* left, double* const* right) {
  assert(degree <= kGeoevMaxComposedDegree);
  double b[kGeoevMaxComposedDegree + 1];
  for (int i = 0; i < n; ++i) {
    // Working on a copy lets left[i] or right[i] be in[i] itself. Values 0, 2, 4 give 0, 1, 2 and
    // 2, 3, 4, both holding the split value 2.
    std::memcpy(b, in[i], sizeof(double) * (degree + 1));
    left[i][0] = b[0];
    right[i][degree] = b[degree];
    // Level r of the scheme at 0.5: its first value goes left, its last right.
    for (int r = 1; r <= degree; ++r) {
      for (int k = 0; k <= degree - r; ++k) b[k] = (b[k] + b[k + 1]) * 0.5;
      left[i][r] = b[0];
      right[i][degree - r] = b[degree - r];
    }
  }
}

void geoev_bezier_reverse(double* const* arrays, int n, std::uint16_t degree) {
  for (int i = 0; i < n; ++i) std::reverse(arrays[i], arrays[i] + degree + 1);
}

void geoev_bezier_elevate(double* const* arrays, int n, std::uint16_t degree, std::uint16_t new_degree) {
  for (int i = 0; i < n; ++i) elevate_strided(arrays[i], 1, degree, new_degree);
}

int geoev_elevate_degree(const std::uint16_t* degrees, const std::uint16_t* new_degrees,
                         const double* const* coords, int n, int directions, const std::uint32_t* counts,
                         double** out_slots, std::uint32_t* out_points) {
  assert(n <= 4 && directions >= 1 && directions <= 2);
  std::uint64_t total = 1;
  int widest = 0;
  for (int i = 0; i < directions; ++i) {
    assert(new_degrees[i] >= degrees[i] && degrees[i] >= 1);
    if (counts[i] > kCountLimit / new_degrees[i]) {
      report(33, "error in degree elevation: integer overflow", true);
      return 0;
    }
    // For example, 3 breakpoints at degree 3 give 7 values and 2 breakpoints at degree 2 give 3,
    // so 21 points in all.
    total *= std::uint64_t{counts[i] - 1} * new_degrees[i] + 1;
    if (total > kCountLimit) {
      report(34, "error in degree elevation: integer overflow", true);
      return 0;
    }
    widest = std::max<int>(widest, new_degrees[i]);
  }
  // geoev_elevate_free walks all four slots whatever n was, so the unused ones need a defined
  // value too.
  for (int i = 0; i < 4; ++i) out_slots[i] = nullptr;
  auto* work = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * (widest + 1)));
  for (int i = 0; i < n; ++i) {
    out_slots[i] = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * total));
    if (directions == 1) {
      elevate_curve(coords[i], out_slots[i], work, degrees[0], new_degrees[0], counts[0]);
    } else {
      elevate_surface(coords[i], out_slots[i], work, degrees, new_degrees, counts);
    }
  }
  zt_mem_int_release("", 0, work);
  *out_points = static_cast<std::uint32_t>(total);
  return 1;
}

void geoev_elevate_free(double** slots) {
  for (int i = 0; i < 4; ++i) {
    zt_mem_int_release("", 0, slots[i]);
    slots[i] = nullptr;
  }
}

void geoev_trim_range(const double* const* coords, std::uint16_t degree, int n, const double* p,
                      std::uint32_t count, double* lo, double* hi, const double** out_coords,
                      const double** out_breakpoints, std::uint32_t* out_count, double** buffer) {
  assert(n <= kBezierCoordSlots && count >= 2);
  if (*lo > *hi) std::swap(*lo, *hi);
  double first = p[0], last = p[count - 1];
  if (*lo > last || *hi < first) {
    report(10, "illegal trimming range", false);
    *lo = *hi = *lo > last ? last : first;
  } else if (*lo < first || *hi > last) {
    report(11, "trimming range has been restricted to parameter range", false);
    *lo = std::max(*lo, first);
    *hi = std::min(*hi, last);
  }
  // m becomes the first segment kept and i the last: breakpoints 0, 1, 2, 3 trimmed to 0.5 to 2
  // give m = 0, i = 1 and three kept breakpoints.
  std::uint32_t m = 0;
  while (*lo >= p[m + 1] && m < count - 2) ++m;
  std::uint32_t i = count - 1;
  while (i > 0 && *hi <= p[i]) --i;
  // A range collapsed onto an interior breakpoint keeps one segment.
  i = std::max(i, m);
  std::uint32_t kept = i - m + 2;
  *out_count = kept;
  std::size_t start = std::size_t{m} * degree;
  // A range ending on breakpoints needs no cut, so the results point into the caller's arrays,
  // which must then outlive them.
  if (*lo == p[m] && *hi == p[i + 1]) {
    for (int j = 0; j < n; ++j) out_coords[j] = coords[j] + start;
    *out_breakpoints = p + m;
    *buffer = nullptr;
    return;
  }
  std::size_t values = std::size_t{i - m + 1} * degree + 1;
  // One block holds the n coordinate arrays followed by the breakpoints, so `buffer` is the only
  // pointer to release.
  auto* storage = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * (n * values + kept)));
  double* segment_first[kBezierCoordSlots];
  double* segment_last[kBezierCoordSlots];
  for (int j = 0; j < n; ++j) {
    double* array = storage + j * values;
    std::memcpy(array, coords[j] + start, sizeof(double) * values);
    out_coords[j] = array;
    segment_first[j] = array;
    segment_last[j] = array + std::size_t{kept - 2} * degree;
  }
  double* b = storage + n * values;
  std::memcpy(b, p + m, sizeof(double) * kept);
  if (*lo > b[0]) {
    geoev_bezier_right(segment_first, n, degree, (*lo - b[0]) / (b[1] - b[0]), segment_first);
    b[0] = *lo;
  }
  // With a single kept segment both cuts hit the same values, so this one relies on b[0] already
  // being the new start: 1 to 3 out of 0 to 4 cuts at 0.25 and then at (3 - 1) / (4 - 1) = 2/3.
  if (*hi < b[kept - 1]) {
    geoev_bezier_left(segment_last, n, degree, (*hi - b[kept - 2]) / (b[kept - 1] - b[kept - 2]), segment_last);
    b[kept - 1] = *hi;
  }
  if (!(b[0] < b[kept - 1])) {
    report(12, "trimmed parameter range is empty", false);
    for (std::uint32_t k = 1; k < kept; ++k) b[k] = b[0];
  }
  *out_breakpoints = b;
  *buffer = storage;
}

void geoev_trim_range_free(double* buffer) { zt_mem_int_release("", 0, buffer); }
