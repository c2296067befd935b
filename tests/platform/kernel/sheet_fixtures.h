// Sheet bodies with extra loops, shared by the topology-operation tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/spline.h"
#include "platform/kernel/surface_fixtures.h"
#include "platform/kernel/topology_fixtures.h"

namespace sheet_fixtures {

/// The one-face sheet of s (deleted).
inline BODY* sheet_from(bs3_surface s) {
  spline sp(s);
  BODY* body = nullptr;
  EXPECT_TRUE(api_make_spline(sp, body).ok());
  return body;
}

/// The translation by d.
inline transf shift(vector const& d) { return restore_transf(matrix(), d, 1.0, FALSE, FALSE, FALSE); }

/// F4's sheet: (u, v, 0) on [0, 1]².
inline BODY* f4_sheet() { return sheet_from(surface_fixtures::flat_F4()); }

inline FACE* face_of(BODY* b) { return b->lump()->shell()->first_face(); }

/// The (u, v) segment from a to b over [0, 1].
inline bs2_curve segment2(par_pos a, par_pos b) {
  const position pts[2] = {{a.u, a.v, 0}, {b.u, b.v, 0}};
  const double knots[4] = {0, 0, 1, 1};
  return bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, 0.0, 4, knots, bs2_curve_knottol());
}

/// The counter-clockwise (u, v) circle about c of radius r over [0, 1]:
/// nine rational quadratic poles.
inline bs2_curve circle2(par_pos c, double r) {
  const double k = surface_fixtures::kHalfRoot2;
  const double dx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, dy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  std::vector<position> pts;
  std::vector<double> wts;
  for (int i = 0; i < 9; ++i) {
    pts.emplace_back(c.u + r * dx[i], c.v + r * dy[i], 0);
    wts.push_back(i % 2 ? k : 1.0);
  }
  const double knots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  return bs2_curve_from_ctrlpts(2, TRUE, TRUE, FALSE, 9, pts.data(), wts.data(), 0.0, 12, knots, bs2_curve_knottol());
}

/// A new edge on the face's surface over the (u, v) curve c2 (taken over),
/// its space curve fitted to S(c2(t)), from start to end.
inline EDGE* edge_on(FACE* f, bs2_curve c2, VERTEX* start, VERTEX* end) {
  surface const& s = f->geometry()->equation();
  pcurve pc(c2, 0.0, s);
  par_int_interp interp(pc, 16, interval(), 1e-9, 0);
  return new EDGE(start, end, new INTCURVE(intcurve(interp)));
}

/// A vertex at S(uv) of the face's surface.
inline VERTEX* vertex_on(FACE* f, par_pos uv) {
  return new VERTEX(new APOINT(f->geometry()->equation().eval_position(uv)));
}

/// Adds a loop through the coedges, given as (u, v) curves of edges made
/// for them (FORWARD coedges with a PCURVE each), as the face's last loop.
inline LOOP* add_loop(FACE* f, std::vector<bs2_curve> const& curves, std::vector<VERTEX*> const& vertices) {
  std::vector<COEDGE*> ring;
  const size_t n = curves.size();
  for (size_t i = 0; i < n; ++i) {
    EDGE* e = edge_on(f, bs2_curve_copy(curves[i]), vertices[i], vertices[(i + 1) % n]);
    COEDGE* c = new COEDGE(e, FORWARD);
    c->set_geometry(new PCURVE(pcurve(curves[i], 0.0, f->geometry()->equation())));
    if (!ring.empty()) ring.back()->set_next(c, 0, 1);
    ring.push_back(c);
  }
  ring.back()->set_next(ring.front(), 0, 1);
  LOOP* loop = new LOOP(ring.front());
  LOOP* last = f->loop();
  while (last && last->next()) last = last->next();
  if (last) last->set_next(loop);
  f->set_loop(f->loop() ? f->loop() : loop);
  return loop;
}

/// Adds the clockwise hole [lo, hi]² to the sheet's face.
inline LOOP* add_square_hole(BODY* b, double lo, double hi) {
  FACE* f = face_of(b);
  const par_pos c[4] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
  std::vector<bs2_curve> sides;
  std::vector<VERTEX*> vertices;
  for (int i = 0; i < 4; ++i) {
    sides.push_back(segment2(c[i], c[(i + 1) % 4]));
    vertices.push_back(vertex_on(f, c[i]));
  }
  return add_loop(f, sides, vertices);
}

/// F4h: F4 with the hole [0.4, 0.6]².
inline BODY* f4h_sheet() {
  BODY* b = f4_sheet();
  add_square_hole(b, 0.4, 0.6);
  return b;
}

/// A sheet of several faces on one spline, each bounded by one
/// counter-clockwise (u, v) polygon; faces sharing a side share its edge
/// (FORWARD in the first face, REVERSED and partnered in the second) and
/// each face has its own copy of the spline.
inline BODY* polygon_sheet(bs3_surface s, std::vector<std::vector<par_pos>> const& faces) {
  spline sp(s);
  using Key = std::pair<double, double>;
  std::map<Key, VERTEX*> vertices;
  std::map<std::pair<Key, Key>, COEDGE*> firstUse;
  const auto vertex = [&](par_pos uv) {
    VERTEX*& v = vertices[{uv.u, uv.v}];
    if (!v) v = new VERTEX(new APOINT(sp.eval_position(uv)));
    return v;
  };
  FACE* first = nullptr;
  FACE* last = nullptr;
  for (auto const& corners : faces) {
    auto* f = new FACE(nullptr, nullptr, new SPLINE(sp), FORWARD);
    std::vector<COEDGE*> ring;
    for (size_t i = 0; i < corners.size(); ++i) {
      const par_pos a = corners[i], b = corners[(i + 1) % corners.size()];
      const Key ka{a.u, a.v}, kb{b.u, b.v};
      COEDGE* c = nullptr;
      if (auto it = firstUse.find({kb, ka}); it != firstUse.end()) {
        c = new COEDGE(it->second->edge(), REVERSED);
        c->set_partner(it->second);
        c->set_geometry(new PCURVE(pcurve(segment2(b, a), 0.0, sp)));
      } else {
        c = new COEDGE(edge_on(f, segment2(a, b), vertex(a), vertex(b)), FORWARD);
        c->set_geometry(new PCURVE(pcurve(segment2(a, b), 0.0, sp)));
        firstUse[{ka, kb}] = c;
      }
      if (!ring.empty()) ring.back()->set_next(c, 0, 1);
      ring.push_back(c);
    }
    ring.back()->set_next(ring.front(), 0, 1);
    f->set_loop(new LOOP(ring.front()));
    if (last) last->set_next(f);
    if (!first) first = f;
    last = f;
  }
  return new BODY(new LUMP(new SHELL(first, nullptr, nullptr)));
}

/// F4 split along u = 0.5 into two faces sharing the edge there.
inline BODY* halved_square() {
  return polygon_sheet(surface_fixtures::flat_F4(), {{{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}},
                                                     {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}});
}

/// The wire body of the segment from a to b.
inline BODY* segment_wire(position a, position b) {
  return topology_fixtures::wire_from(bs3_fixtures::make(1, {a, b}, {0, 0, 1, 1}));
}

/// Lc: the segment (−0.1, 0.5, z)–(1.1, 0.5, z) across F4.
inline bs3_curve across_Lc(double z = 0.0) { return bs3_fixtures::make(1, {{-0.1, 0.5, z}, {1.1, 0.5, z}}, {0, 0, 1, 1}); }

/// The curtain: the ruled sheet between copies of Lc at z = −1 and z = 1.
inline BODY* curtain_sheet() {
  bs3_curve low = across_Lc(-1.0), high = across_Lc(1.0);
  bs3_surface s = bs3_surface_ruled(low, high);
  bs3_curve_delete(low);
  bs3_curve_delete(high);
  return sheet_from(s);
}

}  // namespace sheet_fixtures
