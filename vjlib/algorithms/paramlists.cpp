/*
 * Edits ascending parameter lists in place and intersects lists of [start, end] intervals. The
 * editing members build a fresh array and hand it over with Take, except on views (own of 2 or
 * more), which keep their storage and can only be overwritten at equal length. Order is assumed,
 * not checked, and the interval scan relies on it to stop early.
 */
#include "algorithms/paramlists.h"

#include <algorithm>
#include <cassert>

#include "core/numarrays.h"

namespace vjlib {

// The library's general slack between distinct parameters.
constexpr double kSlack = 1e-5;

Vector& Vector::MergeParameters(const Vector& other) {
  assert(count >= 1);
  Vector merged(count + other.count, 0.0);
  int n = 0;
  for (int j = 0; j + 1 < count; ++j) {
    merged[n++] = comps[j];
    for (int k = 0; k < other.count; ++k) {
      const double d = other[k];
      // A value enters only when more than kSlack from both neighbours, so it fits one interval at
      // most: merging [0.25, 0.5] into [0, 0.5, 1] adds just 0.25.
      if (kSlack < d - comps[j] && kSlack < comps[j + 1] - d) merged[n++] = d;
    }
  }
  merged[n++] = comps[count - 1];
  merged.count = n;
  if (own >= 2) {
    assert(n == count && "a view cannot grow");
    std::copy(merged.comps, merged.comps + std::min(n, count), comps);
    return *this;
  }
  Take(merged);
  return *this;
}

Vector& Vector::Remove(int i, int n) {
  assert(i >= 1 && n >= 0 && i - 1 + n <= count);
  // i counts from 1: Remove(2, 2) on four values keeps the first and the fourth.
  std::copy(comps + i - 1 + n, comps + count, comps + i - 1);
  count -= n;
  return *this;
}

Vector& Vector::SetUniformParameters(int n) {
  assert(n >= 1);
  Vector uniform(n, 0.0);
  // With n = 1 the loop is skipped, which avoids dividing by zero and leaves the single value 0.
  for (int k = 1; k < n; ++k) uniform[k] = static_cast<double>(k) / (n - 1);
  if (own >= 2) {
    if (n == count) *this = uniform;
    return *this;
  }
  Take(uniform);
  return *this;
}

int Vector::FindInterval(double x) const { return FindIntervalIn(comps, count, x); }

void Vector::ResampleInto(Vector& dst, int n) const {
  if (count < n) {
    std::copy(comps, comps + count, dst.comps);
    dst.count = count;
    return;
  }
  const double c = n > 1 ? static_cast<double>(count - 1) / (n - 1) : 0.0;
  for (int i = 0; i < n; ++i) {
    const double pos = i * c;
    // Capping k at count - 2 lets the last sample interpolate to the end of the final interval;
    // [0, 1, 2, 4, 8] with n = 3 gives 0, 2, 8.
    const int k = std::max(0, std::min(count - 2, static_cast<int>(pos)));
    dst[i] = count == 1 ? comps[0] : comps[k] + (comps[k + 1] - comps[k]) * (pos - k);
  }
  dst.count = n;
}

VectorArray IntersectIntervalLists(const VectorArray& a, const VectorArray& b) {
  VectorArray result(0, 1);
  for (int i = 0; i < a.count; ++i) {
    const Vector* A = a.At(i);
    if (!A) continue;
    for (int j = 0; j < b.count; ++j) {
      const Vector* B = b.At(j);
      if (!B) continue;
      // Later intervals of b start further right still, so none can reach A.
      if ((*B)[0] > (*A)[1]) break;
      if ((*A)[0] > (*B)[1]) continue;
      Vector* overlap = new Vector(2, 0.0);
      (*overlap)[0] = std::max((*A)[0], (*B)[0]);
      (*overlap)[1] = std::min((*A)[1], (*B)[1]);
      result.Set(result.count, overlap);
    }
  }
  return result;
}

int VectorArrayContainsValue(double x, const VectorArray& a) {
  for (int i = 0; i < a.count; ++i) {
    const Vector* v = a.At(i);
    if (v && std::find(v->comps, v->comps + v->count, x) != v->comps + v->count) return 1;
  }
  return 0;
}

}  // namespace vjlib
