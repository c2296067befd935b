// Triangles per second of the whole tessellation road (a Kv surface table
// through KvI::GaplibTessellate to host Mesh triangles) beside Open
// CASCADE's incremental mesher on the same surfaces at the same chordal
// tolerance. Each benchmark iteration is one round that runs both, in
// alternating order, so that both see the same machine state; the counters
// give per tessellator its triangles, milliseconds per run, triangles per
// second and the largest distance of a triangle centre from the exact
// surface, then the ratio of the rates and whether ours met the tolerance.
//
// The main rows are the sine bicubic at 1e-2, 1e-3 and 1e-4; the bump and
// the quarter cylinder are small requests, where the fixed cost of a
// request shows.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Geom_BSplineSurface.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "host/mesh.h"
#include "host/tab.h"
#include "host/tessapprox.h"
#include "kvcontrolvertex.h"
#include "kvi.h"
#include "kvsurface.h"
#include "kvztkvsurface.h"

namespace {

// Angle criterion of both tessellators, loose enough that the chordal
// tolerance decides the mesh.
constexpr double kAngleDegrees = 30.0;

// The engine's distance test bounds the control points of each row of a
// patch, one direction at a time. On a patch curved in both directions the
// two bounds add up at a triangle's centre: a cubic arc's inner control
// points stand 4/3 of its height off the chord, and the centre of a
// triangle takes 8/9 of the two heights, so the centre may lie 4/3 of the
// distance passed off the surface. The benchmark passes 3/4 of the
// tolerance, so that the mesh meets the tolerance itself.
constexpr double kDistanceShare = 0.75;

// A clamped, uniform B-spline net: control points and weights per (i, j),
// i along u.
struct Net {
  int nu = 0, nv = 0, order = 4;
  std::vector<KvControlVertex> cvs;  // row i holds the nv points of u index i
  std::vector<double> knots_u, knots_v;

  const KvControlVertex& at(int i, int j) const { return cvs[static_cast<std::size_t>(i * nv + j)]; }
};

std::vector<double> clamped_knots(int count, int order) {
  std::vector<double> knots;
  const int spans = count - order + 1;
  for (int k = 0; k < count + order; ++k) knots.push_back(std::clamp(k - order + 1, 0, spans));
  return knots;
}

template <class Point>
Net make_net(int nu, int nv, int order, Point point) {
  Net net{nu, nv, order, {}, clamped_knots(nu, order), clamped_knots(nv, order)};
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) net.cvs.push_back(point(i, j));
  return net;
}

// The example host's bicubic: a bump over [0, 3]^2.
Net bump() {
  return make_net(4, 4, 4, [](int i, int j) {
    return KvControlVertex(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : 0.0, 1.0);
  });
}

// The main surface: a bicubic 8 x 8 net, points (i, j, sin(0.9 i) cos(0.7 j))
// for i, j = 1..8, clamped uniform knots 0..5.
Net sine() {
  return make_net(8, 8, 4, [](int i, int j) {
    return KvControlVertex(i + 1, j + 1, std::sin(0.9 * (i + 1)) * std::cos(0.7 * (j + 1)), 1.0);
  });
}

// A rational biquadratic: a quarter of a cylinder of radius 2 around the
// y axis, 4 long.
Net quarter_cylinder() {
  const double w = std::numbers::sqrt2 / 2;
  const double xs[3] = {2, 2, 0}, zs[3] = {0, 2, 2}, ws[3] = {1, w, 1};
  return make_net(3, 3, 3, [&](int i, int j) { return KvControlVertex(xs[i], 2.0 * j, zs[i], ws[i]); });
}

// Knots with multiplicities, as Open CASCADE takes them.
struct OccKnots {
  TColStd_Array1OfReal values;
  TColStd_Array1OfInteger counts;
};

OccKnots occ_knots(const std::vector<double>& flat) {
  std::vector<double> values;
  std::vector<int> counts;
  for (double k : flat) {
    if (!values.empty() && values.back() == k) ++counts.back();
    else values.push_back(k), counts.push_back(1);
  }
  const int n = static_cast<int>(values.size());
  OccKnots knots{TColStd_Array1OfReal(1, n), TColStd_Array1OfInteger(1, n)};
  for (int k = 0; k < n; ++k) {
    knots.values.SetValue(k + 1, values[static_cast<std::size_t>(k)]);
    knots.counts.SetValue(k + 1, counts[static_cast<std::size_t>(k)]);
  }
  return knots;
}

Handle(Geom_BSplineSurface) occ_surface(const Net& net) {
  TColgp_Array2OfPnt poles(1, net.nu, 1, net.nv);
  TColStd_Array2OfReal weights(1, net.nu, 1, net.nv);
  for (int i = 0; i < net.nu; ++i)
    for (int j = 0; j < net.nv; ++j) {
      double x, y, z;
      net.at(i, j).Point(x, y, z);
      poles.SetValue(i + 1, j + 1, gp_Pnt(x, y, z));
      weights.SetValue(i + 1, j + 1, net.at(i, j).Weight());
    }
  const OccKnots u = occ_knots(net.knots_u), v = occ_knots(net.knots_v);
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, weights, u.values, v.values, u.counts,
                                                                v.counts, net.order - 1, net.order - 1);
  return surface;
}

std::unique_ptr<KvSurface> kv_surface(const Net& net) {
  std::vector<KvControlVertex const*> rows;
  for (int i = 0; i < net.nu; ++i) rows.push_back(&net.at(i, 0));
  KvSurface* out = nullptr;
  KvI::CreateNurbsDataSurface(net.nu, net.nv, rows.data(), net.order, net.order,
                              static_cast<int>(net.knots_u.size()), static_cast<int>(net.knots_v.size()),
                              net.knots_u.data(), net.knots_v.data(), out);
  return std::unique_ptr<KvSurface>(out);
}

// Distance-and-angle settings whose distance, taken by the bridge in
// thousandths of the control net's diagonal, is kDistanceShare of
// `tolerance`.
TessApprox settings_for(const Net& net, double tolerance) {
  Point3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
  for (const KvControlVertex& cv : net.cvs) {
    double x, y, z;
    cv.Point(x, y, z);
    const Point3 p(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  TessApprox s;
  s.type = 4;
  s.style = 0;
  s.min_subdivision = 0;
  s.max_subdivision = 12;
  s.distance = static_cast<float>(kDistanceShare * tolerance / (0.001 * (high - low).Length()));
  s.angle = static_cast<float>(kAngleDegrees);
  s.merge_distance = 0.0f;
  return s;
}

// Largest distance of triangle centres from the exact surface. A centre is
// projected by Newton steps from the foot of the one before (a mesh's
// centres follow each other closely); a foot farther than half the
// tolerance may be a local one and is checked by a global projection.
class CentreDistance {
 public:
  CentreDistance(const Handle(Geom_BSplineSurface)& surface, double tolerance)
      : surface_(new ShapeAnalysis_Surface(surface)), tolerance_(tolerance) {}

  void add(const gp_Pnt& centre) {
    const double precision = 1e-3 * tolerance_;
    foot_ = started_ ? surface_->NextValueOfUV(foot_, centre, precision) : surface_->ValueOfUV(centre, precision);
    started_ = true;
    double gap = surface_->Gap();
    if (gap > 0.5 * tolerance_) {
      foot_ = surface_->ValueOfUV(centre, precision);
      gap = std::min(gap, surface_->Gap());
    }
    worst_ = std::max(worst_, gap);
  }

  double worst() const { return worst_; }

 private:
  Handle(ShapeAnalysis_Surface) surface_;
  double tolerance_;
  gp_Pnt2d foot_;
  bool started_ = false;
  double worst_ = 0;
};

double kv_deviation(const Mesh& mesh, CentreDistance distance) {
  for (int f = 0; f < mesh.num_faces(); ++f) {
    const Face& face = mesh.faces()[f];
    const Point3 c = (mesh.verts()[face.v[0]] + mesh.verts()[face.v[1]] + mesh.verts()[face.v[2]]) / 3.0f;
    distance.add(gp_Pnt(c.x, c.y, c.z));
  }
  return distance.worst();
}

// The mesher's triangles of a face, read back from the face written in the
// kernel's text form (its "Triangulations" section: a line of node count,
// triangle count and a parameter flag, then the nodes, their parameters
// when flagged, and the triangles' 1-based node numbers).
struct OccTriangles {
  std::vector<gp_Pnt> nodes;
  std::vector<int> corners;  // three 0-based node numbers per triangle
};

OccTriangles occ_triangles(const TopoDS_Face& face) {
  std::ostringstream written;
  BRepTools::Write(face, written);
  const std::string text = written.str();
  OccTriangles mesh;
  const std::size_t section = text.find("\nTriangulations ");
  if (section == std::string::npos) return mesh;
  std::istringstream in(text.substr(section + 1));
  std::string word, header;
  int count = 0;
  in >> word >> count;
  std::getline(in, header);
  if (count < 1 || !std::getline(in, header)) return mesh;
  int nodes = 0, triangles = 0, has_parameters = 0;
  std::istringstream(header) >> nodes >> triangles >> has_parameters;
  for (int n = 0; n < nodes; ++n) {
    double x, y, z;
    in >> x >> y >> z;
    mesh.nodes.emplace_back(x, y, z);
  }
  for (int n = 0; has_parameters && n < 2 * nodes; ++n) {
    double skipped;
    in >> skipped;
  }
  for (int c = 0; c < 3 * triangles && in; ++c) {
    int node;
    in >> node;
    mesh.corners.push_back(node - 1);
  }
  return mesh;
}

double occ_deviation(const OccTriangles& mesh, CentreDistance distance) {
  for (std::size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
    gp_XYZ centre;
    for (std::size_t k = t; k < t + 3; ++k) centre += mesh.nodes[static_cast<std::size_t>(mesh.corners[k])].XYZ();
    distance.add(gp_Pnt(centre / 3.0));
  }
  return distance.worst();
}

struct ModellerSetUp {
  ModellerSetUp() {
    KvI::StartModeler();
    KvI::GaplibInit();
  }
  ~ModellerSetUp() {
    KvI::GaplibShutdown();
    KvI::StopModeler();
  }
};

// One surface at one tolerance: both tessellators round after round.
class SideBySide {
 public:
  SideBySide(const Net& net, double tolerance)
      : surface_(kv_surface(net)),
        geometry_(occ_surface(net)),
        face_(BRepBuilderAPI_MakeFace(geometry_, 1e-7).Face()),
        settings_(settings_for(net, tolerance)),
        tolerance_(tolerance) {
    SurfaceEntry entry;
    entry.surface = surface_.get();
    table_.append(1, &entry);
  }

  bool valid() const { return surface_ != nullptr; }

  // Our road into a fresh mesh. Result: its triangles.
  int run_kv(Mesh& mesh) {
    Matrix3 identity;
    KvI::GaplibTessellate(&table_, kSurfaceTableRequest, &identity, &mesh, &settings_, nullptr, nullptr, nullptr, 0,
                          0);
    return mesh.num_faces();
  }

  // The mesher on the face, its earlier triangulation removed outside the
  // timing.
  void run_occ(std::chrono::steady_clock::duration& spent) {
    BRepTools::Clean(face_);
    const auto start = std::chrono::steady_clock::now();
    BRepMesh_IncrementalMesh mesher(face_, tolerance_, false, kAngleDegrees * std::numbers::pi / 180, false);
    spent += std::chrono::steady_clock::now() - start;
  }

  double kv_deviation_now() {
    Mesh mesh;
    run_kv(mesh);
    return kv_deviation(mesh, CentreDistance(geometry_, tolerance_));
  }

  // The mesher's triangles of one more run, and their largest distance.
  int occ_triangles_now(double& deviation) {
    std::chrono::steady_clock::duration unused{};
    run_occ(unused);
    const OccTriangles mesh = occ_triangles(face_);
    deviation = occ_deviation(mesh, CentreDistance(geometry_, tolerance_));
    return static_cast<int>(mesh.corners.size() / 3);
  }

 private:
  std::unique_ptr<KvSurface> surface_;
  Handle(Geom_BSplineSurface) geometry_;
  TopoDS_Face face_;
  TessApprox settings_;
  double tolerance_;
  Tab<SurfaceEntry> table_;
};

void side_by_side(benchmark::State& state, Net (*make)()) {
  static ModellerSetUp modeller;
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(0)));
  SideBySide pair(make(), tolerance);
  if (!pair.valid()) {
    state.SkipWithError("the surface could not be made");
    return;
  }
  std::chrono::steady_clock::duration kv_time{}, occ_time{};
  double kv_triangles = 0;
  bool kv_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == kv_first) {
        Mesh mesh;
        const auto start = std::chrono::steady_clock::now();
        kv_triangles += pair.run_kv(mesh);
        kv_time += std::chrono::steady_clock::now() - start;
      } else {
        pair.run_occ(occ_time);
      }
    }
    kv_first = !kv_first;
  }
  // The mesher's output is the same every round: counted once, after.
  double occ_dev = 0;
  const double rounds = static_cast<double>(state.iterations());
  const double occ_triangles = pair.occ_triangles_now(occ_dev) * rounds;
  const double kv_rate = kv_triangles / std::chrono::duration<double>(kv_time).count();
  const double occ_rate = occ_triangles / std::chrono::duration<double>(occ_time).count();
  const double kv_dev = pair.kv_deviation_now();
  state.counters["kv_tris"] = kv_triangles / rounds;
  state.counters["kv_ms"] = 1e3 * std::chrono::duration<double>(kv_time).count() / rounds;
  state.counters["kv_tri/s"] = kv_rate;
  state.counters["kv_dev"] = kv_dev;
  state.counters["occ_tris"] = occ_triangles / rounds;
  state.counters["occ_ms"] = 1e3 * std::chrono::duration<double>(occ_time).count() / rounds;
  state.counters["occ_tri/s"] = occ_rate;
  state.counters["occ_dev"] = occ_dev;
  state.counters["ratio"] = kv_rate / occ_rate;
  state.counters["met"] = kv_dev <= tolerance ? 1 : 0;
}

// The argument n gives the tolerance 10^-n.
BENCHMARK_CAPTURE(side_by_side, sine, sine)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(side_by_side, bump, bump)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(side_by_side, quarter_cylinder, quarter_cylinder)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
