// Simple kernel surfaces for the surface tests: a flat bicubic patch, a patch
// periodic in u, a patch with a collapsed row and a doubly periodic net, all
// built through KvSimpleAcisSurface's net constructor.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "host/host_test_hooks.h"
#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/entity.h"
#include "kernel/memory.h"
#include "kernel/topology.h"
#include "kvacissurfac.h"
#include "kvsimpleacissurface.h"

namespace kvtest {

/// A net of numU rows of numV vertices, row by row.
struct Net {
  int numU = 0, numV = 0;
  std::vector<KvControlVertex> cvs;
  KvControlVertex& at(int i, int j) { return cvs[i * numV + j]; }
};

/// The clamped uniform knots of n control points of degree 3 on [0, 1].
inline std::vector<double> CubicKnots(int n) {
  std::vector<double> k(4, 0.0);
  for (int i = 1; i < n - 3; ++i) k.push_back(static_cast<double>(i) / (n - 3));
  k.insert(k.end(), 4, 1.0);
  return k;
}

/// The bicubic surface over net with clamped uniform knots (a simple
/// surface unless another class with the net constructor is named).
template <class Surface = KvSimpleAcisSurface>
Surface MakeSurface(Net const& net, int periodicU = 0, int periodicV = 0) {
  std::vector<KvControlVertex const*> rows;
  for (int i = 0; i < net.numU; ++i) rows.push_back(net.cvs.data() + i * net.numV);
  const std::vector<double> ku = CubicKnots(net.numU), kv = CubicKnots(net.numV);
  return Surface(net.numU, net.numV, rows.data(), 4, 4, static_cast<int>(ku.size()), static_cast<int>(kv.size()),
                 ku.data(), kv.data(), periodicU, periodicV);
}

/// F: the flat 4 x 4 net (i/3, j/3, 0) on [0, 1]^2.
inline Net FlatNet() {
  Net n{4, 4, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) n.cvs.emplace_back(i / 3.0, j / 3.0, 0.0, 1.0);
  return n;
}

/// The closed polygon of 8 points that a cubic passes with a smooth seam:
/// a hexagon's corners for points 1-6 and the midpoint of corners 6 and 1
/// for points 0 and 7.
inline std::vector<PzGePoint3d> SeamPolygon(double radius) {
  std::vector<PzGePoint3d> hex;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979323846 / 3.0;
    hex.emplace_back(radius * std::cos(a), radius * std::sin(a), 0.0);
  }
  const PzGePoint3d mid((hex[0].x + hex[5].x) / 2, (hex[0].y + hex[5].y) / 2, 0.0);
  std::vector<PzGePoint3d> ring = {mid};
  ring.insert(ring.end(), hex.begin(), hex.end());
  ring.push_back(mid);
  return ring;
}

/// P: 8 kernel rows around a smooth seam in u, 4 columns rising in z.
inline Net PeriodicUNet() {
  Net n{8, 4, {}};
  const std::vector<PzGePoint3d> ring = SeamPolygon(2.0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) n.cvs.emplace_back(ring[i].x, ring[i].y, j / 3.0, 1.0);
  return n;
}

/// C: the flat net with its first row (or first column) collapsed onto
/// (0, 0, 1), and with the last one collapsed onto (1, 1, 1) too when asked.
inline Net CollapsedNet(bool rows, bool both = false) {
  Net n = FlatNet();
  for (int k = 0; k < 4; ++k) {
    (rows ? n.at(0, k) : n.at(k, 0)) = KvControlVertex(0, 0, 1, 1);
    if (both) (rows ? n.at(3, k) : n.at(k, 3)) = KvControlVertex(1, 1, 1, 1);
  }
  return n;
}

/// D: 8 x 8 translational net smooth across both seams: row ring in the xy
/// plane plus column ring in the xz plane.
inline Net DoublyPeriodicNet() {
  Net n{8, 8, {}};
  const std::vector<PzGePoint3d> ring = SeamPolygon(3.0), small = SeamPolygon(1.0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) n.cvs.emplace_back(ring[i].x + small[j].x, ring[i].y, small[j].y, 1.0);
  return n;
}

/// A surface holding the kernel surface of the given degrees, net and
/// knots (not rational unless weights are given).
template <class Surface = KvSimpleAcisSurface>
Surface FromKernel(int degreeU, int degreeV, int numU, int numV, std::vector<position> const& pts,
                                      std::vector<double> const& ku, std::vector<double> const& kv,
                                      std::vector<double> const& weights = {}) {
  const logical rational = weights.empty() ? FALSE : TRUE;
  Surface s;
  s.SetSheetBody(bs3_surface_from_ctrlpts(degreeU, rational, 0, 0, numU, degreeV, rational, 0, 0, numV, pts.data(),
                                          weights.empty() ? nullptr : weights.data(), resfit,
                                          static_cast<int>(ku.size()), ku.data(), static_cast<int>(kv.size()),
                                          kv.data(), bs3_surface_knottol()));
  return s;
}

/// The grid (i / (numU - 1), j / (numV - 1), z(i, j)) row by row.
template <class Z>
std::vector<position> Grid(int numU, int numV, Z&& z) {
  std::vector<position> pts;
  for (int i = 0; i < numU; ++i)
    for (int j = 0; j < numV; ++j)
      pts.emplace_back(i / double(numU - 1), j / double(numV - 1), z(i, j));
  return pts;
}

/// The full kernel net of a surface, row by row.
inline std::vector<KvControlVertex> FullNet(KvSurface& s) {
  std::vector<KvControlVertex> out;
  for (int i = 0; i < s.AllNumberOfCVInU(); ++i)
    for (int j = 0; j < s.AllNumberOfCVInV(); ++j) out.push_back(s.AllControlVertex(i, j));
  return out;
}

/// Expects two vertices to agree within tol.
inline void ExpectVertex(KvControlVertex const& a, KvControlVertex const& b, double tol = 1e-9) {
  EXPECT_NEAR(a.Point().x, b.Point().x, tol);
  EXPECT_NEAR(a.Point().y, b.Point().y, tol);
  EXPECT_NEAR(a.Point().z, b.Point().z, tol);
  EXPECT_NEAR(a.Weight(), b.Weight(), tol);
}

/// The bytes of s saved into memory (the save must succeed).
inline std::vector<std::uint8_t> Saved(KvSurface& s) {
  host_test::MemorySave save;
  EXPECT_EQ(s.Save(&save), IO_OK);
  return save.bytes();
}

/// Expects equal degrees, counts, nets, knots and closure flags.
inline void ExpectSameSurface(KvSurface& a, KvSurface& b) {
  int da, dva, ra, nua, nva, nkua, nkva, db, dvb, rb, nub, nvb, nkub, nkvb;
  Tab<KvControlVertex> ca, cb;
  Tab<double> ua, va, ub, vb;
  a.NurbsSurfaceData(da, dva, ra, nua, nva, ca, nkua, nkva, ua, va);
  b.NurbsSurfaceData(db, dvb, rb, nub, nvb, cb, nkub, nkvb, ub, vb);
  EXPECT_EQ(std::tie(da, dva, ra, nua, nva, nkua, nkva), std::tie(db, dvb, rb, nub, nvb, nkub, nkvb));
  ASSERT_EQ(ca.count(), cb.count());
  for (int k = 0; k < ca.count(); ++k) ExpectVertex(ca[k], cb[k], 0.0);
  for (int k = 0; k < ua.count(); ++k) EXPECT_EQ(ua[k], ub[k]);
  for (int k = 0; k < va.count(); ++k) EXPECT_EQ(va[k], vb[k]);
  EXPECT_EQ(std::tuple(a.IsClosedInU(), a.IsClosedInV(), a.IsPeriodicInU(), a.IsPeriodicInV()),
            std::tuple(b.IsClosedInU(), b.IsClosedInV(), b.IsPeriodicInU(), b.IsPeriodicInV()));
}

/// The "EdgeIdAttribute" of a coedge, 0 when it has none.
inline int TagOf(COEDGE const* c) {
  auto* a = dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(c, "EdgeIdAttribute"));
  return a ? a->value() : 0;
}

/// The edge tags of every coedge of body.
inline std::multiset<int> TagsOf(BODY* body) {
  ENTITY_LIST list;
  api_get_coedges(body, list);
  std::multiset<int> tags;
  for (int k = 0; k < list.count(); ++k) tags.insert(TagOf(static_cast<COEDGE*>(list[k])));
  return tags;
}

/// The edge tags of every coedge of the surface's sheet body (none without
/// a body).
inline std::multiset<int> TagsOf(KvAcisSurface const& s) {
  BODY* body = nullptr;
  if (s.CreateAcisSheetBody(body) != KvI::kSuccess) return {};
  std::multiset<int> tags = TagsOf(body);
  api_del_entity(body);
  return tags;
}

}  // namespace kvtest
