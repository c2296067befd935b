// Sheet faces, their trimming loops and default boundaries, through a test
// implementation of the bridge's Kv access seam.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "kvztkvaccess.h"
#include "kvztkvsurface.h"

namespace bridgetest {
namespace {

// The degree is not stored but follows from the two lengths, so there must be degree + 1 more
// knots than points.
struct EdgeSpec {
  std::vector<KvControlVertex> points;  ///< x = u, y = v
  std::vector<double> knots;
};
// The edges stand in the order in which the sheet reports them, which need not be the order in
// which they join.
struct LoopSpec {
  int kind;
  std::vector<EdgeSpec> edges;
};
// The geometry is only pointed to. The fixture owns it and has to keep it until the conversion is
// over.
struct FaceSpec {
  KvSurface* geometry;
  std::vector<LoopSpec> loops;
};

// A sheet whose faces, loops and edges are given by tables.
class SheetAccess : public KvZtAccess {
 public:
  // Only the surface at this address counts as a sheet. Any other surface in the same table takes
  // the path for plain surfaces, which the merging test relies on.
  KvSurface* sheet = nullptr;
  std::vector<FaceSpec> faces;

  int IsSheet(KvSurface& s) override { return &s == sheet; }
  int NumberOfFaces(KvSurface&) override { return static_cast<int>(faces.size()); }
  void FaceData(KvSurface&, int f, KvZtNurbsData& d) override {
    // These take the knot counts the call insists on returning. They are not passed on, since the
    // knot lists know their own length.
    int ku, kv;
    faces[f].geometry->NurbsSurfaceData(d.degree_u, d.degree_v, d.rational, d.count_u, d.count_v, d.points, ku, kv,
                                        d.knots_u, d.knots_v);
  }
  int NumberOfLoops(KvSurface&, int f) override { return static_cast<int>(faces[f].loops.size()); }
  int LoopKind(KvSurface&, int f, int l) override { return faces[f].loops[l].kind; }
  int NumberOfEdges(KvSurface&, int f, int l) override { return static_cast<int>(faces[f].loops[l].edges.size()); }
  void EdgeData(KvSurface&, int f, int l, int e, KvZtNurbsData& d) override {
    const EdgeSpec& edge = faces[f].loops[l].edges[e];
    // For a straight line, 4 knots - 2 points - 1 gives degree 1. The bent edge, with 5 knots and
    // 3 points, is of degree 1 as well.
    d.degree_u = static_cast<int>(edge.knots.size() - edge.points.size()) - 1;
    d.count_u = static_cast<int>(edge.points.size());
    // The data is appended, so the caller has to pass lists that are still empty.
    d.points.append(d.count_u, edge.points.data());
    d.knots_u.append(static_cast<int>(edge.knots.size()), edge.knots.data());
  }
};

// A degree 1 edge from the first point to the second over the knot range 0 to 1, with both weights
// 1.
EdgeSpec line(double u0, double v0, double u1, double v1) {
  return {{KvControlVertex(u0, v0, 0, 1), KvControlVertex(u1, v1, 0, 1)}, {0, 0, 1, 1}};
}

// The four sides of [a, b]^2, counter-clockwise.
std::vector<EdgeSpec> square(double a, double b) {
  // Each side starts where the one before it ends, and the last returns to (a, a), so the list is
  // already a closed chain.
  return {line(a, a, b, a), line(b, a, b, b), line(b, b, a, b), line(a, b, a, a)};
}

// Installs the table-driven accessor for the length of each test. Tests describe a sheet by
// calling sheet() and filling `access.faces`, then convert it. Since gtest runs TearDown after a
// failed ASSERT too, the previous accessor is put back in that case as well.
class Sheets : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    previous_ = SetKvZtAccessor(&access);
  }
  void TearDown() override {
    SetKvZtAccessor(previous_);
    BridgeTest::TearDown();
  }
  // The sheet (a bicubic standing for it) and its face geometries.
  KvSurface* sheet() {
    // Each call adds a new surface and makes it the sheet. Earlier ones stay owned, so a test can
    // start over with a fresh sheet in each round.
    owned_.emplace_back(MakeBicubic());
    access.sheet = owned_.back().get();
    return access.sheet;
  }
  KvSurface* geometry(double span = 1.0) {
    owned_.emplace_back(MakeBicubic(0.0, nullptr, 1.0, span));
    return owned_.back().get();
  }
  // Converts the sheet (and, for merging, a plain second surface).
  ObjectContents convert(float merge = 0.0f) {
    // The table is local and the object is named after its address, so the contents have to be
    // read before this function returns. A later call may get the same address, and with it the
    // same name, so tests delete the scene before converting again.
    Tab<SurfaceEntry> table;
    SurfaceEntry e;
    e.surface = access.sheet;
    table.append(1, &e);
    if (merge > 0.0f) {
      // The second surface is not the accessor's sheet, so it is converted as a plain one. The
      // entry can be reused because the list has already copied it.
      e.surface = geometry();
      table.append(1, &e);
    }
    TessApprox settings;
    settings.merge_distance = merge;
    ObjectContents c;
    OnEngine([&] {
      SurfaceListToZtObject(&table, &settings, Matrix3(), nullptr, nullptr);
      c = contents("KVSurfaces_" + id(&table));
      ExpectNoMessages();
    });
    return c;
  }
  // The first point of every curve, in reference order.
  static std::vector<StoredPoint> starts(const ObjectContents& c) {
    std::vector<StoredPoint> out;
    for (const SceneCurve& curve : c.curves) out.push_back(CurvePoints(c, curve).front());
    return out;
  }

  SheetAccess access;

 private:
  KvZtAccess* previous_ = nullptr;
  std::vector<std::unique_ptr<KvSurface>> owned_;
};

TEST_F(Sheets, EveryFaceIsASurfaceAndTheyShareTheirMaterialName) {
  sheet();
  for (int f = 0; f < 3; ++f) access.faces.push_back({geometry(), {{kOuterLoop, square(0.1, 0.9)}}});
  const ObjectContents c = convert();
  EXPECT_EQ(c.surfaces.size(), 3u);
  // Three faces with four edges each give the 12 curves.
  EXPECT_EQ(c.curves.size(), 12u);
  OnEngine([&] {
    const TessMaterialRecord* first = TheGaplibRequest().materials[0];
    for (int i = 0; i < TheGaplibRequest().materials.count(); ++i)
      EXPECT_STREQ(TheGaplibRequest().materials[i]->name, first->name);
    // The name comes from the sheet's address and material ID, not from the geometry of a face,
    // which is why the faces agree on it.
    EXPECT_EQ(std::string(first->name), "MatID_" + id(access.sheet) + "_" + std::to_string(access.sheet->MaterialID() - 1));
  });
}

TEST_F(Sheets, LoopSegmentsAreChainedHeadToTail) {
  struct Case {
    const char* what;
    std::vector<EdgeSpec> edges;
    std::vector<std::pair<double, double>> starts;
  };
  const std::vector<EdgeSpec> sq = square(0.2, 0.8);
  // The second side of the square stored from top to bottom. Its last point, (0.8, 0.2), is the
  // one that meets the end of the first edge, so it has to be turned round to continue the chain.
  EdgeSpec backwards = line(0.8, 0.8, 0.8, 0.2);
  // The last case leaves a gap: the first edge ends at (0.8, 0.2), and the other runs from (0.2,
  // 0.8) to (0.2, 0.2), so neither of its ends fits. It is still kept, in its stored direction.
  const Case cases[] = {
      {"in order", sq, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}},
      {"listed 1, 3, 2, 4", {sq[0], sq[2], sq[1], sq[3]}, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}},
      {"second edge stored backwards", {sq[0], backwards, sq[2], sq[3]}, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}},
      {"no edge meets the first", {sq[0], sq[3]}, {{0.2, 0.2}, {0.2, 0.8}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    access.faces.clear();
    sheet();
    access.faces.push_back({geometry(), {{kOuterLoop, k.edges}}});
    const ObjectContents c = convert();
    ASSERT_EQ(c.curves.size(), k.starts.size());
    const std::vector<StoredPoint> s = starts(c);
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_FLOAT_EQ(static_cast<float>(s[i].x), static_cast<float>(k.starts[i].first)) << i;
      EXPECT_FLOAT_EQ(static_cast<float>(s[i].y), static_cast<float>(k.starts[i].second)) << i;
      // Only the first curve opens a loop. The others carry 0 and so continue it.
      EXPECT_EQ(c.curves[i].new_loop, i == 0 ? 1 : 0) << i;
      EXPECT_EQ(c.curves[i].range_min, 0.0);
      EXPECT_EQ(c.curves[i].range_max, 1.0);
    }
    OnEngine([] { DeleteGaplibScene(); });
  }
}

TEST_F(Sheets, AReversedEdgeRunsItsKnotsBackwardsOverTheSameRange) {
  sheet();
  // The interior knot is off centre on purpose: with knots symmetric about the middle of the
  // range, a reversal would leave them unchanged and prove nothing.
  EdgeSpec bent{{KvControlVertex(0.2, 0.8, 0, 1), KvControlVertex(0.5, 0.5, 0, 1), KvControlVertex(0.8, 0.2, 0, 1)},
                {0, 0, 1, 3, 3}};
  access.faces.push_back({geometry(), {{kOuterLoop, {line(0.2, 0.2, 0.8, 0.2), bent}}}});
  const ObjectContents c = convert();
  ASSERT_EQ(c.curves.size(), 2u);
  // Each knot t becomes 0 + 3 - t, read from the back: 3, 3, 1, 0, 0 turn into 0, 0, 2, 3, 3. The
  // range stays 0 to 3.
  EXPECT_EQ(CurveParams(c, c.curves[1]), (std::vector<double>{0, 0, 2, 3, 3}));
  EXPECT_FLOAT_EQ(static_cast<float>(CurvePoints(c, c.curves[1])[0].x), 0.8f);
  EXPECT_EQ(c.curves[1].range_max, 3.0);
}

TEST_F(Sheets, EdgeControlPointsKeepTheirOwnWeights) {
  sheet();
  EdgeSpec weighted = line(0.2, 0.2, 0.8, 0.2);
  weighted.points[0].SetWeight(0.5);
  weighted.points[1].SetWeight(2.0);
  // The second edge leads straight back to the start, which closes the loop with as few edges as
  // possible.
  access.faces.push_back({geometry(), {{kOuterLoop, {weighted, line(0.8, 0.2, 0.2, 0.2)}}}});
  const ObjectContents c = convert();
  ASSERT_EQ(c.curves.size(), 2u);
  const std::vector<StoredPoint> p = CurvePoints(c, c.curves[0]);
  EXPECT_EQ(p[0].w, 0.5);
  EXPECT_EQ(p[1].w, 2.0);
}

TEST_F(Sheets, HolesFollowTheOuterLoopInTheirOwnGroups) {
  sheet();
  access.faces.push_back(
      {geometry(), {{kHoleLoop, square(0.2, 0.3)}, {kOuterLoop, square(0.1, 0.9)}, {kFailedLoop, square(0.5, 0.6)},
                    {kHoleLoop, square(0.6, 0.7)}}});
  const ObjectContents c = convert();
  ASSERT_EQ(c.curves.size(), 12u);
  // Of the four loops listed, the failed one is dropped, which leaves 3 * 4 = 12 curves. The outer
  // loop moves to the front though it is listed second, and the holes follow in their listed
  // order, starting at 0.2 and 0.6.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(c.curves[i].new_loop, i % 4 == 0 ? 1 : 0) << i;
    EXPECT_EQ(c.curves[i].type, i < 4 ? 0 : 1) << i;
  }
  EXPECT_FLOAT_EQ(static_cast<float>(starts(c)[0].x), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(starts(c)[4].x), 0.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(starts(c)[8].x), 0.6f);
}

TEST_F(Sheets, FacesWithoutOuterLoopGetTheirOwnBoundaryWhenMerging) {
  sheet();
  access.faces.push_back({geometry(), {{kHoleLoop, square(0.2, 0.3)}}});
  // A span of 2 and another hole tell this face from the first, so a boundary taken from the wrong
  // face would be noticed.
  access.faces.push_back({geometry(2.0), {{kHoleLoop, square(0.4, 0.6)}}});
  const ObjectContents c = convert(0.5f);
  // A merging group orders its faces by itself: find each by its curves.
  ASSERT_EQ(c.faces.size(), 3u);
  int checked = 0;
  for (const ztFace& face : c.faces) {
    // A sheet face has 1 boundary curve and 4 hole edges, 5 in all.
    if (face.curves != 5) continue;  // the plain surface has its boundary only
    const SceneCurve* curves = c.curves.data() + face.first_curve;
    EXPECT_EQ(curves[0].type, 0);
    EXPECT_EQ(curves[0].range_max, 4.0);
    EXPECT_EQ(curves[1].type, 1);
    const std::vector<StoredPoint> boundary = CurvePoints(c, curves[0]);
    ASSERT_EQ(boundary.size(), 5u);
    // Each face's boundary runs around its own knots, its hole after it.
    const double span = boundary[2].x;
    // Point 2 is the corner opposite the start, so it holds the end of both parameter ranges: (1,
    // 1) for the first face and (2, 2) for the second.
    EXPECT_EQ(boundary[2].y, span);
    EXPECT_FLOAT_EQ(static_cast<float>(CurvePoints(c, curves[1])[0].x), span == 2.0 ? 0.4f : 0.2f);
    ++checked;
  }
  // Without this count the test would pass even if the loop had skipped every face.
  EXPECT_EQ(checked, 2);
  OnEngine([] { DeleteGaplibScene(); });
  const ObjectContents unmerged = convert();
  // With no merging there are no added boundaries, only the 2 * 4 hole edges, and the very first
  // curve is already a hole.
  ASSERT_EQ(unmerged.curves.size(), 8u);
  EXPECT_EQ(unmerged.curves[0].type, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(starts(unmerged)[0].x), 0.2f);
}

}  // namespace
}  // namespace bridgetest
