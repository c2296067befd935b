#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"
#include "gap/geote.h"
#include "scene/scngeom.h"

namespace {

class SceneRecordTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    geoev_init_binomials();
  }
};

TEST_F(SceneRecordTest, FaceRangesWidenToTheSurfaceParameters) {
  // u parameters 0, 0.25, 0.5, 0.75, 1 and the same for v, from scalar 2.
  const std::vector<double> scalars = {9, 9, 0, 0.25, 0.5, 0.75, 1, 0, 0.25, 0.5, 0.75, 1};
  SceneSurface surface{};
  surface.u_params = surface.v_params = 5;
  surface.first_scalar = 2;
  struct Case {
    double lo, hi, want_lo, want_hi;
  };
  const Case cases[] = {{0.3, 0.6, 0.25, 0.75}, {0, 1, 0, 1}, {0.25, 0.5, 0, 0.75}, {-1, 2, -1, 2}};
  for (const Case& c : cases) {
    ztFace face{};
    face.u_min = c.lo;
    face.u_max = c.hi;
    face.v_min = c.lo;
    face.v_max = c.hi;
    ParamRange out;
    geote_widen_range_to_params(&face, &surface, scalars.data(), &out);
    EXPECT_EQ(out.u_min, c.want_lo) << c.lo;
    EXPECT_EQ(out.u_max, c.want_hi) << c.hi;
    EXPECT_EQ(out.v_min, c.want_lo);
    EXPECT_EQ(out.v_max, c.want_hi);
  }
}

TEST_F(SceneRecordTest, TextureSurfacesFromSceneRecords) {
  // A degree-1 texture net over u 0..3, v 0..1 whose rows both hold 0.8,
  // 0.9, 0.0, 0.1 in its first coordinate, u and v in the others.
  std::vector<double> scalars = {0, 1, 2, 3, 0, 1};
  const double first[4] = {0.8, 0.9, 0.0, 0.1};
  for (int j = 0; j < 2; ++j)
    for (double x : first) scalars.push_back(x);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) scalars.push_back(i);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) scalars.push_back(j);
  SceneSurface texture{};
  texture.u_params = 4;
  texture.v_params = 2;
  texture.ctl_points = 8;
  texture.u_degree = texture.v_degree = 1;
  texture.ctl_dim = 3;
  std::uint32_t segment[2] = {0, 0};
  const double uv[2] = {1.5, 0.5};
  double out[3];
  for (int type : {2, 5}) {
    texture.type = type;
    geoev_eval_texture_surface(uv, out, &texture, scalars.data(), segment);
    EXPECT_NEAR(out[0], 0.95, 1e-15) << type;
  }
  texture.type = 3;  // evaluated as an ordinary surface: no wrap
  geoev_eval_texture_surface(uv, out, &texture, scalars.data(), segment);
  EXPECT_NEAR(out[0], 0.45, 1e-15);
  EXPECT_NEAR(out[1], 1.5, 1e-15);
  const double plain[2] = {0.3, 0.7};
  geoev_eval_texture_surface(plain, out, &texture, nullptr, segment);
  EXPECT_EQ(out[0], 0.3);
  EXPECT_EQ(out[1], 0.7);
  EXPECT_EQ(out[2], 0);

  // Texture-space derivatives with the map (a, b) = (u, v): the coordinate
  // arrays moved to the front give dP/da = Su and dP/db = Sv.
  const double Su[3] = {2, 0, 0}, Sv[3] = {0, 3, 0};
  double dPda[3], dPdb[3];
  SceneSurface uv_map = texture;
  uv_map.first_scalar = 0;
  std::vector<double> shifted(scalars.begin(), scalars.begin() + 6);
  shifted.insert(shifted.end(), scalars.begin() + 14, scalars.end());  // coordinates u, v first
  shifted.insert(shifted.end(), scalars.begin() + 6, scalars.begin() + 14);
  geoev_texture_space_derivs(uv, Su, Sv, dPda, dPdb, &uv_map, shifted.data(), segment);
  EXPECT_DOUBLE_EQ(dPda[0], 2);  // a = u
  EXPECT_DOUBLE_EQ(dPdb[1], 3);  // b = v
  // a = b = u: a singular map gives zero vectors.
  std::vector<double> degenerate = scalars;
  for (int k = 6; k < 14; ++k) degenerate[k] = degenerate[k + 8];  // a = b = u
  geoev_texture_space_derivs(uv, Su, Sv, dPda, dPdb, &texture, degenerate.data(), segment);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(dPda[c], 0);
    EXPECT_EQ(dPdb[c], 0);
  }
}

TEST(SurfaceRule, RationalityByTypeAndDimension) {
  struct Case {
    int type, dimension, rational;
  };
  const Case cases[] = {{0, 4, 1}, {0, 3, 0}, {1, 7, 1}, {1, 6, 0}, {1, 4, 1}, {4, 4, 0}, {5, 4, 1}, {2, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(geoev_surface_is_rational(c.type, c.dimension), c.rational) << c.type;
}

}  // namespace
