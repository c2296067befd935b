// Tables of Kv surfaces into engine objects, read back from the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "host/host_test_hooks.h"
#include "kvtexturechannel.h"
#include "kvztkvsurface.h"

namespace bridgetest {
namespace {

// Owns the surfaces, while the entries hold plain pointers to them, so the table has to live until
// the conversion is done. The object's name is made from the address of `entries`: a moved or
// copied table would look for a different name.
struct Table {
  std::vector<std::unique_ptr<KvSurface>> surfaces;
  Tab<SurfaceEntry> entries;
  // Takes ownership of the surface. The entry is a local, so the list keeps its own copy of it.
  void add(KvSurface* s) {
    surfaces.emplace_back(s);
    SurfaceEntry e;
    e.surface = s;
    entries.append(1, &e);
  }
  std::string object() const { return "KVSurfaces_" + id(&entries); }
};

class SurfaceTable : public BridgeTest {
 protected:
  // Converts the table with settings of that merge distance.
  static void convert(const Table& table, float merge = 0.0f, const Mtl* mtl = nullptr, const View* view = nullptr) {
    TessApprox settings;
    // Everything is handed to the engine job by reference, including this local, which works
    // because OnEngine returns only after the job has run.
    settings.merge_distance = merge;
    OnEngine([&] { SurfaceListToZtObject(&table.entries, &settings, Matrix3(), mtl, view); });
  }
};

// Lifts the four inner points of the 4 x 4 net to 1 and leaves the twelve on the border at 0.
double raised(int i, int j) { return (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : 0.0; }

TEST_F(SurfaceTable, OneBicubicGivesSixteenPointsTheBasesAndNoCurves) {
  Table table;
  table.add(MakeBicubic(0.0, raised));
  convert(table);
  OnEngine([&] {
    ASSERT_EQ(TheGaplibRequest().object_names.count(), 1);
    EXPECT_EQ(std::string(TheGaplibRequest().object_names[0]), table.object());
    const ObjectContents c = contents(table.object());
    ASSERT_EQ(c.surfaces.size(), 1u);
    EXPECT_EQ(c.curves.size(), 0u);
    const SceneSurface& s = c.surfaces[0];
    EXPECT_EQ(s.ctl_points, 16);
    EXPECT_EQ(s.u_degree, 3);
    const std::vector<StoredPoint> points = SurfacePoints(c, s);
    // u runs fastest: (0, 0), (1, 0), ... (3, 3).
    for (int k = 0; k < 16; ++k) {
      // For example, point 6 has x = 6 % 4 = 2 and y = 6 / 4 = 1, an inner point, so its z is 1.
      EXPECT_EQ(points[k].x, k % 4) << k;
      EXPECT_EQ(points[k].y, k / 4) << k;
      EXPECT_EQ(points[k].z, raised(k % 4, k / 4)) << k;
    }
    // Two bases of degree 1 stand before the cubic one that the surface itself brings, so the
    // surface's basis is the third.
    ASSERT_EQ(c.bases.size(), 3u);
    EXPECT_EQ(c.bases[0].type, ztBASIS_BEZIER);
    EXPECT_EQ(c.bases[0].degree, 1);
    EXPECT_EQ(c.bases[1].type, ztBASIS_BSPLINE);
    EXPECT_EQ(c.bases[1].degree, 1);
    EXPECT_EQ(c.bases[2].degree, 3);
    // The name combines the surface's address with its material ID less one: ID 1 gives the suffix
    // "_0".
    const std::string mat = "MatID_" + id(table.surfaces[0].get()) + "_" +
                            std::to_string(table.surfaces[0]->MaterialID() - 1);
    EXPECT_NE(lookup(mat), 0u);
    ExpectNoMessages();
  });
}

// The surface's displacement call belongs to the request too: left behind,
// every later request would carry it through its shader requirements.
TEST_F(SurfaceTable, TheCleanUpDeletesTheMaterialsShaderCallWithTheObject) {
  Table table;
  table.add(MakeBicubic());
  convert(table);
  OnEngine([&] {
    const std::string mat = "MatID_" + id(table.surfaces[0].get()) + "_" +
                            std::to_string(table.surfaces[0]->MaterialID() - 1);
    // The call's tag has to be read before the clean-up, since afterwards the material that refers
    // to it can no longer be looked up by name.
    const Tag call = material(mat).material;
    ASSERT_EQ(zt_db_type(call), SCENE_FUNC);
    DeleteGaplibScene();
    EXPECT_EQ(lookup(mat), 0u);
    EXPECT_EQ(lookup(table.object()), 0u);
    // Only the type is asked for, because the element behind this tag is expected to be gone and
    // there is no record left to access.
    EXPECT_NE(zt_db_type(call), SCENE_FUNC);
    ExpectNoMessages();
  });
}

TEST_F(SurfaceTable, MergingSurfacesGetDefaultBoundariesOnTheirCorners) {
  Table table;
  table.add(MakeBicubic(5.0));
  table.add(MakeBicubic(10.0));
  // A merge distance above 0 is what brings in the boundaries. With a distance of 0, the bicubic
  // surface in the first test gets no curves at all.
  convert(table, 0.01f);
  OnEngine([&] {
    const ObjectContents c = contents(table.object());
    ASSERT_EQ(c.surfaces.size(), 2u);
    ASSERT_EQ(c.curves.size(), 2u);
    for (const SceneCurve& curve : c.curves) {
      EXPECT_EQ(curve.new_loop, 1);
      EXPECT_EQ(curve.type, 0);
      EXPECT_EQ(curve.range_min, 0.0);
      // The boundary is one curve with a parameter step of 1 per side, so four sides give the
      // range 0 to 4 and point k lies at parameter k.
      EXPECT_EQ(curve.range_max, 4.0);
      const std::vector<StoredPoint> p = CurvePoints(c, curve);
      ASSERT_EQ(p.size(), 5u);
      // These are corners in the surface's own parameters, so they are the same for both surfaces
      // although one starts at x = 5 and the other at x = 10. The fifth point repeats the first to
      // close the loop.
      const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p[k].x, corners[k][0]) << k;
        EXPECT_EQ(p[k].y, corners[k][1]) << k;
      }
    }
    // The group orders its surfaces by itself: both are there.
    const double first_x[2] = {SurfacePoints(c, c.surfaces[0])[0].x, SurfacePoints(c, c.surfaces[1])[0].x};
    EXPECT_EQ(std::min(first_x[0], first_x[1]), 5.0);
    EXPECT_EQ(std::max(first_x[0], first_x[1]), 10.0);
    ExpectNoMessages();
  });
}

TEST_F(SurfaceTable, ANetIsReferencedWithURunningFastest) {
  Table table;
  table.add(MakeNet(3, 2, 3, 2));
  convert(table);
  OnEngine([&] {
    const ObjectContents c = contents(table.object());
    ASSERT_EQ(c.surfaces.size(), 1u);
    const std::vector<StoredPoint> p = SurfacePoints(c, c.surfaces[0]);
    ASSERT_EQ(p.size(), 6u);
    // Vectors 0..5 hold (i, j) at i * 2 + j; references 0, 2, 4, 1, 3, 5.
    const double expected[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    // Reference k = 1 points at vector 2, which is 1 * 2 + 0 and so holds (1, 0). Runs along v
    // first would give (0, 1) there.
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(p[k].x, expected[k][0]) << k;
      EXPECT_EQ(p[k].y, expected[k][1]) << k;
    }
  });
}

// An empty list and a null list are both accepted, here with null settings too, and neither leaves
// an object name in the request or an element in the database.
TEST_F(SurfaceTable, AnEmptyTableMakesNothing) {
  Tab<SurfaceEntry> empty;
  OnEngine([&] {
    SurfaceListToZtObject(&empty, nullptr, Matrix3(), nullptr, nullptr);
    SurfaceListToZtObject(nullptr, nullptr, Matrix3(), nullptr, nullptr);
    EXPECT_EQ(TheGaplibRequest().object_names.count(), 0);
    EXPECT_EQ(lookup("KVSurfaces_" + id(&empty)), 0u);
  });
}

// Two surfaces are used so that a merge distance above 0 in the default settings would show up as
// boundary curves.
TEST_F(SurfaceTable, MissingSettingsReadAsDefaultSettings) {
  Table table;
  table.add(MakeBicubic());
  table.add(MakeBicubic(5.0));
  OnEngine([&] {
    SurfaceListToZtObject(&table.entries, nullptr, Matrix3(), nullptr, nullptr);
    const ObjectContents c = contents(table.object());
    EXPECT_EQ(c.surfaces.size(), 2u);
    EXPECT_EQ(c.curves.size(), 0u);  // the default merge distance is 0
    EXPECT_EQ(c.surfaces[0].approx.method, ztAPPROX_PARAMETRIC);
    EXPECT_TRUE(messages().empty());
  });
}

TEST(KnotMultiplicity, InteriorRunsStopAtTheDegreeAndDecreasingKnotsRise) {
  // The case shows the knots before and after, in lists of equal length, because the function
  // changes values in place and the loop below indexes `out` by the resulting count.
  struct Case {
    std::vector<double> in, out;
    int degree;
  } cases[] = {
      {{0, 0, 0, 0, .5, .5, .5, .5, 1, 1, 1, 1}, {0, 0, 0, 0, .5, .5, .5, .5 + 0x1p-23, 1, 1, 1, 1}, 3},
      {{0, 0, 0, 0, .6, .4, 1, 1, 1, 1}, {0, 0, 0, 0, .6, .6, 1, 1, 1, 1}, 3},
      {{0, 0, 0, 0, .5, .5, .5, 1, 1, 1, 1}, {0, 0, 0, 0, .5, .5, .5, 1, 1, 1, 1}, 3},
  };
  for (const Case& c : cases) {
    Tab<double> knots;
    knots.append(static_cast<int>(c.in.size()), c.in.data());
    // With degree 3, the fourth .5 of the first case is one too many and rises by 2^-23, a sum
    // that a double holds exactly, so the comparison can be exact. The end runs of four stay. In
    // the second case .4 would fall below the .6 before it and is lifted to .6. The third case has
    // just three equal interior knots and stays as it is.
    LimitKnotMultiplicity(knots, c.degree);
    for (int i = 0; i < knots.count(); ++i) EXPECT_EQ(knots[i], c.out[i]) << i;
  }
}

}  // namespace
}  // namespace bridgetest
