// Surface evaluation of the tessellator's Bezier form against the geometry
// library's B-spline surface, side by side: a bicubic over 5 × 5 knot spans
// evaluated on a 1000 × 1000 grid. The counter "speedup" is the library's
// time over ours.
#include <benchmark/benchmark.h>

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <chrono>
#include <cmath>

#include "gap/geoev.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/threadstate.h"

namespace {
// Eight poles per direction are the 5 knot spans plus the degree 3; kSpan is the last knot, so the
// three values must change together.
constexpr int kPoles = 8;
constexpr int kGrid = 1000;
constexpr double kSpan = 5.0;

// Sets up the engine for this thread, converts the B-spline and holds the converted arrays until
// its destructor hands them back to the engine.
struct BezierSurface {
  double* coords[kBezierCoordSlots] = {};
  double* params[2] = {};
  std::uint32_t counts[2] = {};
  std::uint32_t points = 0;
  BezierSurface() {
    // The engine frame of one thread: its state, the lock layer and memory.
    lib_tls_init();
    lock_init_locklock();
    zt_mem_init();
    // A state is created only if the thread has none, so building a second surface on the same
    // thread keeps the first state.
    if (trans_thread_state() == nullptr) lib_thread_state_set(lib_thread_state_create());
    geoev_init_binomials();
    geoev_init_monomial_table();
    double xyz[3][kPoles * kPoles];
    for (int j = 0; j < kPoles; ++j)
      for (int i = 0; i < kPoles; ++i) {
        // The u index i runs fastest: i = 2, j = 1 is stored at 10 and holds x = 3, y = 2,
        // matching pole (3, 2) of LibrarySurface.
        xyz[0][j * kPoles + i] = i + 1;
        xyz[1][j * kPoles + i] = j + 1;
        xyz[2][j * kPoles + i] = std::sin(0.9 * (i + 1)) * std::cos(0.7 * (j + 1));
      }
    const double knots[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
    const double* in[3] = {xyz[0], xyz[1], xyz[2]};
    const double* k[2] = {knots, knots};
    const std::uint32_t knot_counts[2] = {12, 12};
    const std::uint16_t degrees[2] = {3, 3};
    convert_bspl_bez(degrees, in, 3, kPoles * kPoles, 0, k, 2, knot_counts, coords, &points, params, counts);
  }
  ~BezierSurface() {
    geoev_free_coord_arrays(coords);
    geoev_free_param_arrays(params);
  }
};

// The same poles and knots in the library's form: six distinct knots whose multiplicities 4, 1, 1,
// 1, 1, 4 add up to the 12 of the flat list.
Handle(Geom_BSplineSurface) LibrarySurface() {
  TColgp_Array2OfPnt poles(1, kPoles, 1, kPoles);
  for (int i = 1; i <= kPoles; ++i)
    for (int j = 1; j <= kPoles; ++j) poles.SetValue(i, j, gp_Pnt(i, j, std::sin(0.9 * i) * std::cos(0.7 * j)));
  TColStd_Array1OfReal knots(1, 6);
  TColStd_Array1OfInteger mults(1, 6);
  for (int i = 1; i <= 6; ++i) {
    knots.SetValue(i, i - 1);
    mults.SetValue(i, i == 1 || i == 6 ? 4 : 1);
  }
  return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

// Taking the callable as a template parameter lets it be inlined. The grid includes both ends: a =
// 999 gives 5 * 999 / 999 = 5, the last knot.
template <typename Eval>
double Seconds(Eval eval) {
  auto start = std::chrono::steady_clock::now();
  double sum = 0;
  for (int a = 0; a < kGrid; ++a)
    for (int b = 0; b < kGrid; ++b) sum += eval(kSpan * a / (kGrid - 1), kSpan * b / (kGrid - 1));
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SurfaceEvaluationAgainstLibrary(benchmark::State& state) {
  BezierSurface surface;
  Handle(Geom_BSplineSurface) library = LibrarySurface();
  const std::uint16_t degrees[2] = {3, 3};
  // Only three coordinates were converted, so the fourth slot is null.
  const double* coords[4] = {surface.coords[0], surface.coords[1], surface.coords[2], nullptr};
  const double* params[2] = {surface.params[0], surface.params[1]};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // Lives outside the lambda, so whatever the evaluator stores in it carries over to the next
    // grid point; each pass starts again from zero.
    std::uint32_t segment[2] = {0, 0};
    ours += Seconds([&](double u, double v) {
      const double uv[2] = {u, v};
      double p[3];
      geoev_eval_surface(uv, p, coords, 0, degrees, params, surface.counts, segment);
      return p[2];
    });
    theirs += Seconds([&](double u, double v) { return library->Value(u, v).Z(); });
  }
  // The times are averaged per pass, while the speedup can use the totals, as the pass count
  // cancels out.
  state.counters["geoev_s"] = ours / state.iterations();
  state.counters["library_s"] = theirs / state.iterations();
  state.counters["speedup"] = theirs / ours;
}
// Three passes make three million evaluations per side.
BENCHMARK(BM_SurfaceEvaluationAgainstLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
