// B-spline construction from fuzzed data, then every query, their
// documented results checked: a kernel error is an allowed answer, a wrong
// or non-finite one aborts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "kernel/api.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"

namespace {

// Aborts in every build, unlike assert, and since abort is not an exception,
// allowing_kernel_errors cannot swallow a failed check.
void require(bool ok) {
  if (!ok) std::abort();
}

// Deletes its curve also when a query raises.
struct Held {
  bs3_curve c;
  ~Held() { bs3_curve_delete(c); }
};

// Each group of checks runs under its own call, so a kernel error ends that group alone and the
// next still runs. Other exception types pass through.
template <class Query>
void allowing_kernel_errors(Query&& query) {
  try {
    query();
  } catch (acis_exception const&) {
  }
}

void query(bs3_curve c, FuzzInput& in) {
  const interval r = bs3_curve_range(c);
  require(r.start_pt() < r.end_pt());
  // The fraction runs from 0 to 1 in steps of 1/64, both ends included, so the split below also
  // meets parameters at the ends of the range.
  const double t = r.start_pt() + r.length() * in.in(0, 64) / 64.0;
  allowing_kernel_errors([&] {
    position p;
    vector d1, d2;
    bs3_curve_eval(t, c, p, &d1, &d2);
    require(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
  });
  allowing_kernel_errors([&] {
    const position target(in.value(), in.value(), in.value());
    const double found = bs3_curve_invert(target, 0.0, c);
    require(found >= r.start_pt() && found <= r.end_pt());
  });
  allowing_kernel_errors([&] {
    const double whole = bs3_curve_length(c, interval());
    require(std::isfinite(whole) && whole >= 0.0);
    const double part = whole * in.in(0, 16) / 16.0;
    const double at = bs3_curve_length_param(c, r.start_pt(), part);
    require(at >= r.start_pt() - 1e-9 && at <= r.end_pt() + 1e-9);
    // The answer is the parameter whose length is part, or, where the curve
    // moves faster than the parameter can tell, next to it.
    const double below = std::max(r.start_pt(), std::nextafter(at, -INFINITY));
    const double above = std::min(r.end_pt(), std::nextafter(at, INFINITY));
    const double tol = 1e-6 * (1.0 + whole);
    // Together the two checks bracket part: the length up to just below the answer may not exceed
    // it, nor the length up to just above fall short, beyond tol.
    require(bs3_curve_length(c, interval(r.start_pt(), below)) <= part + tol);
    require(bs3_curve_length(c, interval(r.start_pt(), above)) >= part - tol);
  });
  allowing_kernel_errors([&] {
    Held rest{bs3_curve_copy(c)};
    // The split works on a copy, so c stays whole for the queries after it. Either piece may come
    // back null, but only for t within the knot tolerance of that end.
    Held before{bs3_curve_split(rest.c, t)};
    if (before.c && rest.c) require(bs3_curve_range(before.c).end_pt() == bs3_curve_range(rest.c).start_pt());
    if (!before.c) require(rest.c && t <= r.start_pt() + bs3_curve_knottol());
    if (!rest.c) require(before.c && t >= r.end_pt() - bs3_curve_knottol());
  });
  allowing_kernel_errors([&] {
    Held copy{bs3_curve_copy(c)};
    bs3_curve_reparam(0.0, 1.0, copy.c);
    const interval mapped = bs3_curve_range(copy.c);
    require(mapped.start_pt() == 0.0 && mapped.end_pt() == 1.0);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const int degree = in.in(1, 5);
  // At least degree + 1 control points: degree 3 gives 4 to 11.
  const int n = in.in(degree + 1, degree + 8);
  const bool rational = in.byte() & 1;
  std::vector<position> pts;
  std::vector<double> wts, knots;
  for (int i = 0; i < n; ++i) pts.emplace_back(in.value(), in.value(), in.value());
  // A byte below 8 gives a raw weight, which may be zero, negative or NaN; otherwise weights run
  // from 0.25 to 255.25.
  for (int i = 0; i < n; ++i) wts.push_back(in.byte() < 8 ? in.raw() : 0.25 + in.in(0, 255));
  double k = in.value();
  // Degree 3 with 4 points takes 8 knots. A byte below 64 repeats the knot, others step by 1/64 to
  // 255/64.
  for (int i = 0; i < n + degree + 1; ++i) {
    knots.push_back(k);
    k += in.byte() < 64 ? 0.0 : in.in(1, 255) / 64.0;
  }
  bs3_curve c = nullptr;
  try {
    c = bs3_curve_from_ctrlpts(degree, rational, FALSE, FALSE, n, pts.data(), wts.data(), resfit,
                               static_cast<int>(knots.size()), knots.data(), bs3_curve_knottol());
  } catch (acis_exception const&) {
    std::abort();  // construction reports bad data with a null curve
  }
  if (!c) return 0;
  query(c, in);
  bs3_curve_delete(c);
  return 0;
}
