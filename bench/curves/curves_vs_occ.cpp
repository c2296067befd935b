// The kernel layer's curve queries beside Open CASCADE called directly on
// the same curves: rounds interleave the two sides, each row prints the
// medians and their ratio. Then the cost of an empty query block and the
// resident memory of ten million KvCurve::Evaluate calls.
#include <unistd.h>

#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvcurve.h"

namespace {

// An odd count makes the median a measured sample: of 7 sorted times, median() takes index 3, with
// three on either side.
constexpr int kRounds = 7;
constexpr int kInversions = 10000;

// One test curve as plain numbers, from which both libraries build their own object. The weights
// stay empty for a polynomial curve, and the knots are a flat list with the end knots repeated.
struct Spec {
  std::string name;
  int n;
  bool rational;
  std::vector<position> pts;
  std::vector<double> wts, knots;
};

// Makes a clamped cubic with uniform inner knots over [0, n - 3]; n must be at least 4. For n = 8
// the knots are four 0s, then 1, 2, 3, 4, then four 5s: 12 in all, which is n plus degree plus 1.
Spec cubic(int n, bool rational, std::mt19937& rng) {
  // The weights stay positive, so the denominator of a rational curve can't reach zero.
  std::uniform_real_distribution<double> coord(-10, 10), weight(0.5, 4);
  Spec s{"cubic " + std::to_string(n) + (rational ? " rational" : ""), n, rational, {}, {}, {}};
  for (int i = 0; i < n; ++i) {
    s.pts.emplace_back(i + coord(rng) * 0.3, coord(rng), coord(rng) * 0.5);
    if (rational) s.wts.push_back(weight(rng));
  }
  s.knots.assign(4, 0.0);
  for (int i = 1; i < n - 3; ++i) s.knots.push_back(i);
  s.knots.insert(s.knots.end(), 4, n - 3.0);
  return s;
}

// The caller owns the result and releases it with bs3_curve_delete, as main does at its end.
bs3_curve kernel_curve(Spec const& s) {
  return bs3_curve_from_ctrlpts(3, s.rational, FALSE, FALSE, s.n, s.pts.data(), s.rational ? s.wts.data() : nullptr,
                                resfit, static_cast<int>(s.knots.size()), s.knots.data(), bs3_curve_knottol());
}

// Builds the same curve from distinct knots with multiplicities, in arrays that start at 1. For n
// = 8 there are 5 spans, so the knots are 0 to 5 with multiplicities 4, 1, 1, 1, 1, 4, which again
// add up to 12.
Handle(Geom_BSplineCurve) occ_curve(Spec const& s) {
  TColgp_Array1OfPnt poles(1, s.n);
  TColStd_Array1OfReal w(1, s.n);
  for (int i = 0; i < s.n; ++i) {
    poles.SetValue(i + 1, gp_Pnt(s.pts[i].x(), s.pts[i].y(), s.pts[i].z()));
    w.SetValue(i + 1, s.rational ? s.wts[i] : 1.0);
  }
  const int spans = s.n - 3;
  TColStd_Array1OfReal knots(1, spans + 1);
  TColStd_Array1OfInteger mults(1, spans + 1);
  for (int i = 0; i <= spans; ++i) {
    knots.SetValue(i + 1, i);
    mults.SetValue(i + 1, i == 0 || i == spans ? 4 : 1);
  }
  // Without weights the polynomial constructor is used, so that neither side is timed on rational
  // arithmetic for a polynomial curve.
  if (!s.rational) return new Geom_BSplineCurve(poles, knots, mults, 3);
  return new Geom_BSplineCurve(poles, w, knots, mults, 3);
}

class BenchCurve : public KvCurve {
 public:
  // Uses up the curve it is given, deleting it once the base class is set from it. A caller that
  // still needs its curve must pass a copy.
  explicit BenchCurve(bs3_curve c) {
    SetFromBs3Curve(c, false);
    bs3_curve_delete(c);
  }
};

// Every timed body adds its results here, so that the compiler can't drop the calls as unused.
double sink = 0.0;

// Nanoseconds per operation of one run of body, which makes ops operations.
double time_run(std::function<void()> const& body, int ops) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / ops;
}

// Works on its own copy, since sorting would otherwise disturb the caller's order of rounds. The
// list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One line of the printed table. Both bodies must perform exactly ops operations, because time_run
// divides by that number for either side.
struct Row {
  std::string what;
  std::string against;
  int ops;
  std::function<void()> ours, theirs;
  std::vector<double> oursNs, theirsNs;
};

// The first two fields of statm are total and resident size, counted in pages; with 4096-byte
// pages, each resident page adds 4 kB.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main() {
  // The lock must exist before the first kernel block is entered and is deleted only after the
  // kernel objects are gone.
  KvKernelLockCreate();
  // A fixed seed gives every run the same curves, parameters and points, so results can be
  // compared between runs.
  std::mt19937 rng(42);
  std::vector<Spec> specs;
  for (int n : {8, 64})
    for (bool rational : {false, true}) specs.push_back(cubic(n, rational, rng));

  std::vector<bs3_curve> curves;
  std::vector<Handle(Geom_BSplineCurve)> occ;
  std::vector<std::unique_ptr<intcurve>> ints;
  std::vector<std::unique_ptr<BenchCurve>> kv;
  std::vector<Row> rows;
  for (Spec const& s : specs) {
    curves.push_back(kernel_curve(s));
    occ.push_back(occ_curve(s));
    ints.push_back(std::make_unique<intcurve>(curves.back()));
    kv.push_back(std::make_unique<BenchCurve>(bs3_curve_copy(curves.back())));
  }
  std::uniform_real_distribution<double> unit(0, 1), coord(-12, 12);
  for (std::size_t k = 0; k < specs.size(); ++k) {
    bs3_curve c = curves[k];
    // The lambdas below copy this handle and so share ownership of the curve. The kernel curve is
    // copied only as a bare handle and must live until the last round.
    Handle(Geom_BSplineCurve) g = occ[k];
    intcurve const& ic = *ints[k];
    BenchCurve const& kc = *kv[k];
    const double end = specs[k].n - 3.0;
    // Shared pointers let both bodies of a row read the same inputs and keep them alive after this
    // loop pass ends.
    auto params = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 1000; ++i) params->push_back(end * unit(rng));
    auto points = std::make_shared<std::vector<position>>();
    // The cloud is centred on the middle of the parameter range, which the poles' x roughly
    // follows: for n = 8, x runs from -9.5 to 14.5.
    for (int i = 0; i < kInversions; ++i) points->emplace_back(coord(rng) + end / 2, coord(rng), coord(rng));
    const std::string name = specs[k].name;
    rows.push_back({name + ": D0",
                    "Geom_BSplineCurve::D0",
                    1000,
                    [=] {
                      position p;
                      for (double t : *params) bs3_curve_eval(t, c, p), sink += p.x();
                    },
                    [=] {
                      gp_Pnt p;
                      for (double t : *params) g->D0(t, p), sink += p.X();
                    },
                    {},
                    {}});
    rows.push_back({name + ": D1",
                    "Geom_BSplineCurve::D1",
                    1000,
                    [=] {
                      position p;
                      vector d1;
                      for (double t : *params) bs3_curve_eval(t, c, p, &d1), sink += d1.x();
                    },
                    [=] {
                      gp_Pnt p;
                      gp_Vec d1;
                      for (double t : *params) g->D1(t, p, d1), sink += d1.X();
                    },
                    {},
                    {}});
    rows.push_back({name + ": invert",
                    "GeomAPI_ProjectPointOnCurve",
                    kInversions,
                    [=] {
                      for (position const& p : *points) sink += bs3_curve_invert(p, 0.0, c);
                    },
                    [=] {
                      for (position const& p : *points) {
                        GeomAPI_ProjectPointOnCurve project(gp_Pnt(p.x(), p.y(), p.z()), g);
                        // A projection may find no foot at all, and asking for the nearest one
                        // would then fail, so such a point adds nothing.
                        if (project.NbPoints() > 0) sink += project.LowerDistanceParameter();
                      }
                    },
                    {},
                    {}});
    rows.push_back({name + ": arc length",
                    "GCPnts_AbscissaPoint::Length",
                    20,
                    [=] {
                      for (int i = 0; i < 20; ++i) sink += bs3_curve_length(c, interval());
                    },
                    [=] {
                      for (int i = 0; i < 20; ++i) {
                        // The adaptor is built anew for each length, so its construction counts
                        // towards the time.
                        GeomAdaptor_Curve adaptor(g);
                        sink += GCPnts_AbscissaPoint::Length(adaptor);
                      }
                    },
                    {},
                    {}});
    // Here the other side is the kernel's own intcurve, not Open CASCADE, so the ratio shows what
    // the Kv call adds. The captured references point to heap objects held by kv and ints, which
    // outlive the rounds.
    rows.push_back({name + ": KvCurve::Evaluate",
                    "intcurve::eval",
                    1000,
                    [=, &kc] {
                      PzGePoint3d p;
                      PzGeVector3d d1;
                      for (double t : *params) kc.Evaluate(t, p, d1), sink += p.x;
                    },
                    [=, &ic] {
                      position p;
                      vector d1;
                      for (double t : *params) ic.eval(t, p, &d1), sink += p.x();
                    },
                    {},
                    {}});
    rows.push_back({name + ": KvCurve::InVert",
                    "GeomAPI_ProjectPointOnCurve",
                    1000,
                    [=, &kc] {
                      PzGePoint3d foot;
                      double t = 0.0;
                      // Only the first 1000 of the shared points are used, on both sides; this
                      // count must not exceed kInversions.
                      for (int i = 0; i < 1000; ++i) {
                        position const& p = (*points)[i];
                        kc.InVert(PzGePoint3d(p.x(), p.y(), p.z()), t, foot), sink += t;
                      }
                    },
                    [=] {
                      for (int i = 0; i < 1000; ++i) {
                        position const& p = (*points)[i];
                        GeomAPI_ProjectPointOnCurve project(gp_Pnt(p.x(), p.y(), p.z()), g);
                        if (project.NbPoints() > 0) sink += project.LowerDistanceParameter();
                      }
                    },
                    {},
                    {}});
    rows.push_back({name + ": KvCurve::ArcLength",
                    "GCPnts_AbscissaPoint::Length",
                    20,
                    [=, &kc] {
                      double length = 0.0;
                      for (int i = 0; i < 20; ++i) kc.ArcLength(length), sink += length;
                    },
                    [=] {
                      for (int i = 0; i < 20; ++i) {
                        GeomAdaptor_Curve adaptor(g);
                        sink += GCPnts_AbscissaPoint::Length(adaptor);
                      }
                    },
                    {},
                    {}});
  }

  std::vector<double> blockNs;
  // Rounds are the outer loop, so a slow drift of the machine spreads over all rows instead of
  // falling on one side of a single row.
  for (int round = 0; round < kRounds; ++round) {
    for (Row& row : rows) {
      row.oursNs.push_back(time_run(row.ours, row.ops));
      row.theirsNs.push_back(time_run(row.theirs, row.ops));
    }
    blockNs.push_back(time_run(
        [] {
          for (int i = 0; i < 100000; ++i) sink += KvKernelBlock(KvBlockForm::kQuery, [] {}).ok();
        },
        100000));
  }

  std::printf("%-36s %12s %12s %7s  %s\n", "query (median of rounds)", "ours ns", "theirs ns", "ratio", "against");
  for (Row const& row : rows) {
    // A ratio below 1 means that our side was faster.
    const double ours = median(row.oursNs), theirs = median(row.theirsNs);
    std::printf("%-36s %12.1f %12.1f %7.3f  %s\n", row.what.c_str(), ours, theirs, ours / theirs, row.against.c_str());
  }
  std::printf("%-36s %12.1f\n", "empty query block", median(blockNs));

  // Taken after the timed rounds, so memory claimed on first use there isn't counted as growth.
  const long before = resident_kb();
  PzGePoint3d p;
  PzGeVector3d d1;
  // The parameters cycle through 1000 values just above 0.37, all in the first knot span. A leak
  // of 16 bytes per call would show as about 156 250 kB.
  for (int i = 0; i < 10000000; ++i) kv[0]->Evaluate(0.37 + 1e-8 * (i % 1000), p, d1), sink += p.x;
  std::printf("resident size after 10 000 000 KvCurve::Evaluate calls: %+ld kB\n", resident_kb() - before);

  // Kernel objects go before the lock does. From here on the bodies in rows hold dangling captures
  // and must not be run.
  kv.clear();
  ints.clear();
  for (bs3_curve& c : curves) bs3_curve_delete(c);
  KvKernelLockDelete();
  // Reading the sum makes it part of the program's result; the exit code is 0 unless it equals
  // this exact number.
  return sink == 12345.678 ? 1 : 0;
}
