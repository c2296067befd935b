// Parameter-space B-spline curves: reversal, pieces, joins, interpolation
// and transforms, carried out on the exact 3-D twin (z = 0) so that one
// routine serves both families.
#include <memory>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {

struct Lifted {
  bs3_curve c;
  explicit Lifted(bs3_curve curve) : c(curve) {}
  Lifted(const Lifted&) = delete;
  Lifted& operator=(const Lifted&) = delete;
  ~Lifted() { bs3_curve_delete(c); }
};

// Replaces c's geometry and marks by those of its edited 3-D twin.
void lower_into(bs2_curve c, bs3_curve twin) {
  std::unique_ptr<bs2_curve_def> lowered(bs3_curve_to_bs2_curve(twin));
  *c = *lowered;
}

bs2_curve lowered(bs3_curve twin) { return twin ? bs3_curve_to_bs2_curve(twin) : nullptr; }

}  // namespace

void bs2_curve_reverse(bs2_curve c) {
  Lifted twin(bs2_curve_to_bs3_curve(c));
  bs3_curve_reverse(twin.c);
  lower_into(c, twin.c);
}

void bs2_curve_trans(bs2_curve c, transf const& t) {
  Lifted twin(bs2_curve_to_bs3_curve(c));
  bs3_curve_trans(twin.c, t);
  lower_into(c, twin.c);
}

bs2_curve bs2_curve_split(bs2_curve& c, double t, par_pos const&, par_vec const&, bs2_curve) {
  Lifted after(bs2_curve_to_bs3_curve(c));
  Lifted before(bs3_curve_split(after.c, t));
  if (!before.c) return nullptr;  // at or before the start: c unchanged
  if (!after.c) {
    // At or after the end: the split handed back the whole twin.
    bs2_curve whole = c;
    c = nullptr;
    return whole;
  }
  std::unique_ptr<bs2_curve_def> piece(lowered(before.c));
  lower_into(c, after.c);
  return piece.release();
}

bs2_curve bs2_curve_subset(bs2_curve c, interval const& r, double) {
  Lifted twin(bs2_curve_to_bs3_curve(c));
  double achieved = 0.0;
  Lifted piece(bs3_curve_subset(twin.c, r, 0.0, achieved));
  return lowered(piece.c);
}

bs2_curve bs2_curve_join(bs2_curve a, bs2_curve b) {
  geometry(a);
  geometry(b);
  if (a == b) return nullptr;
  bs3_curve ta = bs2_curve_to_bs3_curve(a);
  bs3_curve tb = bs2_curve_to_bs3_curve(b);
  bs3_curve joined = nullptr;
  try {
    joined = bs3_curve_join(ta, tb);
  } catch (...) {
    bs3_curve_delete(ta);
    bs3_curve_delete(tb);
    throw;
  }
  if (!joined) {
    bs3_curve_delete(ta);
    bs3_curve_delete(tb);
    return nullptr;
  }
  // The twins were consumed by the join; now a and b are.
  Lifted result(joined);
  bs2_curve out = lowered(result.c);
  bs2_curve_delete(a);
  bs2_curve_delete(b);
  return out;
}

bs2_curve bs2_curve_interp(int n, par_pos const* pts, par_vec const& start_tan, par_vec const& end_tan,
                           double fit_tol, double& achieved) {
  if (n < 2 || !pts) raise(KERNEL_BAD_ARGUMENT);
  std::vector<position> points;
  points.reserve(n);
  for (int i = 0; i < n; ++i) points.emplace_back(pts[i].u, pts[i].v, 0.0);
  Lifted fit(bs3_curve_interp(n, points.data(), unit_vector(start_tan.du, start_tan.dv, 0.0),
                              unit_vector(end_tan.du, end_tan.dv, 0.0), fit_tol, achieved));
  return lowered(fit.c);
}
