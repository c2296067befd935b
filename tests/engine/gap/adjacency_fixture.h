// Test support of edge merging: face objects in the scene database with
// their contexts opened as a merge group would open them, and hand-made
// curve polylines sampled exactly on each curve.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapad.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/dbutil.h"

/// A linear Bezier curve through `uv` (u, v pairs), parameters 0, 1, 2, ...
inline SceneCurve linear_curve(int type, int new_loop, const std::vector<double>& uv, std::vector<double>* scalars) {
  SceneCurve c{};
  const int n = static_cast<int>(uv.size() / 2);
  c.type = type;
  c.new_loop = new_loop;
  c.ctl_dim = 2;
  c.degree = 1;
  c.params = n;
  c.ctl_points = n;
  c.range_max = n - 1;
  c.first_scalar = static_cast<std::int32_t>(scalars->size());
  for (int i = 0; i < n; ++i) scalars->push_back(i);
  for (int i = 0; i < n; ++i) scalars->push_back(uv[2 * i]);
  for (int i = 0; i < n; ++i) scalars->push_back(uv[2 * i + 1]);
  return c;
}

/// A one-patch Bezier surface of degree d in u and v over [0, size]²,
/// control point (i, j) at (size·i/d, size·j/d, height(i, j)); basis `basis`.
inline SceneSurface bezier_surface(int d, double size, const std::function<double(int, int)>& height, int basis,
                                   std::vector<double>* scalars) {
  SceneSurface s{};
  s.u_params = s.v_params = 2;
  s.ctl_points = (d + 1) * (d + 1);
  s.u_degree = s.v_degree = static_cast<std::int16_t>(d);
  s.ctl_dim = 3;
  s.u_basis = s.v_basis = basis;
  s.first_scalar = static_cast<std::int32_t>(scalars->size());
  scalars->insert(scalars->end(), {0, size, 0, size});
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j <= d; ++j)
      for (int i = 0; i <= d; ++i)
        scalars->push_back(k == 0 ? size * i / d : k == 1 ? size * j / d : height(i, j));
  return s;
}

/// One face of an object: its curves over the object's one surface.
struct FaceCurves {
  std::vector<std::vector<double>> loops;  ///< each a closed linear trim curve (u, v pairs)
  int style = APPROX_STYLE_GRID;
};

class AdjacencyFixture : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
    contexts_.reserve(8);
  }
  void TearDown() override {
    CloseAll();
    GapSceneFixture::TearDown();
  }

  /// Releases every context and the connections.
  void CloseAll() {
    geozt_vararray_free(&connections_);
    for (ObjectApproxContext& c : contexts_) {
      c.instance_tag = 0;
      gapzt_free_object_arrays(&c);
      gapzt_release_face_list(&c);
      zt_db_unpin(c.object_tag);
    }
    contexts_.clear();
  }

  /// Opens a face object of `faces` on the plane x = u, y = v, z = 0 over
  /// [0, 2]² (or a bicubic surface when `bicubic`), instance tag 100 + its
  /// number. Result: the context's index.
  std::uint32_t Open(const std::vector<FaceCurves>& faces, bool bicubic = false) {
    FaceObjectSpec spec;
    const auto bumps = [](int i, int j) { return 0.3 * std::sin(1.0 + i) * std::cos(0.5 * j) + 0.05 * i * j; };
    spec.surfaces = {bicubic ? bezier_surface(3, 1.0, bumps, 2, &spec.surface_scalars)
                             : bezier_surface(1, 2.0, [](int, int) { return 0.0; }, 0, &spec.surface_scalars)};
    for (const FaceCurves& f : faces) {
      ztFace face{};
      face.u_max = face.v_max = bicubic ? 1 : 2;
      face.surfaces = 1;
      face.first_curve = static_cast<std::int32_t>(spec.curves.size());
      for (std::size_t k = 0; k < f.loops.size(); ++k)
        spec.curves.push_back(linear_curve(k == 0 ? 0 : 1, 1, f.loops[k], &spec.curve_scalars));
      face.curves = static_cast<std::int32_t>(f.loops.size());
      face.approx.method = ztAPPROX_DEFTRIM;
      spec.faces.push_back(face);
    }
    if (!faces.empty()) spec.surfaces[0].approx.style = faces[0].style;
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}, {ztBASIS_BEZIER, 2, 0, 0}, {ztBASIS_BEZIER, 3, 0, 0}};
    ObjectApproxContext c{};
    c.object_tag = make_face_object(spec);
    c.object = static_cast<const SceneObject*>(zt_db_access(c.object_tag));
    EXPECT_EQ(gapzt_access_face_list(&c), 1);
    gapzt_alloc_object_arrays(&c);
    c.instance_tag = 100 + static_cast<Tag>(contexts_.size());
    contexts_.push_back(c);
    return static_cast<std::uint32_t>(contexts_.size() - 1);
  }

  /// Gives face `f` of context `o` one polyline per curve, the points of
  /// curve k at the parameters ts[k], evaluated on the curve and surface.
  void Sample(std::uint32_t o, std::uint32_t f, const std::vector<std::vector<double>>& ts) {
    ObjectApproxContext& c = contexts_[o];
    const ztFace& face = c.faces[f];
    auto* lines = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * ts.size()));
    SurfaceEvalRecord surface;
    gapcu_init_surface_eval(&surface, &c.surfaces[face.first_surface], c.surface_scalars, nullptr);
    for (std::size_t k = 0; k < ts.size(); ++k) {
      const SceneCurve& curve = c.curves[face.first_curve + k];
      CurveEvalRecord record;
      gapcu_init_curve_eval(&record, face.first_curve + static_cast<std::int32_t>(k), &curve, c.curve_scalars,
                            &c.bases->basis[0], nullptr, nullptr, nullptr);
      lines[k].kind = curve.type;
      lines[k].new_loop = curve.new_loop;
      geozt_vararray_init(&lines[k].points, sizeof(ApproxPoint));
      for (double t : ts[k]) {
        ApproxPoint p = Evaluate(record, surface, t);
        geozt_vararray_reserve(&lines[k].points, 1);
        *geozt_vararray_at<ApproxPoint>(&lines[k].points, lines[k].points.num++) = p;
      }
    }
    c.polylines[f] = lines;
    c.polyline_counts[f] = static_cast<std::uint32_t>(ts.size());
  }

  static ApproxPoint Evaluate(const CurveEvalRecord& r, const SurfaceEvalRecord& s, double t) {
    ApproxPoint p{};
    double uv[2], xyz[3];
    std::uint32_t segment = 0, segments[2] = {0, 0};
    geoev_eval_curve2d(t, uv, r.coords, r.rational, r.degree, r.params, r.count, &segment);
    geoev_eval_surface(uv, xyz, s.coords, s.rational, s.degree, s.params, s.counts, segments);
    p.x = xyz[0], p.y = xyz[1], p.z = xyz[2], p.u = uv[0], p.v = uv[1], p.t = t;
    p.t_valid = p.uv_valid = p.xyz_valid = 1;
    return p;
  }

  /// Parameters from `a` to `b` in `n` equal steps.
  static std::vector<double> Steps(double a, double b, int n) {
    std::vector<double> ts;
    for (int i = 0; i <= n; ++i) ts.push_back(a + (b - a) * i / n);
    return ts;
  }

  /// The polyline of curve k of face f of context o.
  const VarArray& Points(std::uint32_t o, std::uint32_t f, std::uint32_t k) const {
    return contexts_[o].polylines[f][k].points;
  }
  static const ApproxPoint& At(const VarArray& points, std::uint32_t i) {
    return *geozt_vararray_at<ApproxPoint>(&points, i);
  }

  /// Runs detection over every context into connections_.
  int Detect(double distance, bool polylines = false) {
    geozt_vararray_free(&connections_);
    geozt_vararray_init(&connections_, sizeof(DetectedConnection));
    const auto n = static_cast<std::uint32_t>(contexts_.size());
    return polylines ? gapad_detect_polyline_adjacency(distance, n, contexts_.data(), &connections_)
                     : gapad_detect_adjacency(distance, n, contexts_.data(), &connections_);
  }
  DetectedConnection& Connection(std::uint32_t i) { return *geozt_vararray_at<DetectedConnection>(&connections_, i); }

  std::vector<ObjectApproxContext> contexts_;
  VarArray connections_{};
};
