/*
 * Checks bilinear texture evaluation where a coordinate jumps at a seam, as from 0.9 to 0.0. Such
 * a span takes its values from the line of a neighbouring span instead of blending across the
 * jump. Eval builds a small net and runs the whole evaluator along u; the last test calls the
 * patch function directly for a seam along v.
 */
#include <gtest/gtest.h>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"

namespace {

class TextureTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    geoev_init_binomials();
  }
  // Evaluates coordinate 0 of a degree-1 net with rows `row` (both rows equal).
  double Eval(const double* row, std::uint32_t n_u, double u) {
    // Room for two rows, so n_u may be at most 4.
    double values[8];
    for (std::uint32_t i = 0; i < n_u; ++i) values[i] = values[n_u + i] = row[i];
    const double* coords[3] = {values, values, values};
    double u_bp[4] = {0, 1, 2, 3};
    const double v_bp[2] = {0, 1};
    const double* params[2] = {u_bp, v_bp};
    const std::uint16_t degrees[2] = {1, 1};
    const std::uint32_t counts[2] = {n_u, 2};
    std::uint32_t segment[2] = {0, 0};
    const double uv[2] = {u, 0.5};
    double out[3];
    geoev_eval_texture_bilinear(uv, out, coords, 3, 0, degrees, params, counts, segment);
    return out[0];
  }
};

TEST_F(TextureTest, SeamJumpsAreInterpolatedOnTheNeighbouringSpan) {
  const double wrapped[4] = {0.8, 0.9, 0.0, 0.1};
  EXPECT_NEAR(Eval(wrapped, 4, 1.5), 0.95, 1e-15);
  EXPECT_NEAR(Eval(wrapped, 4, 1.9), 0.99, 1e-15);
  EXPECT_NEAR(Eval(wrapped, 4, 2.0), 0.0, 1e-15);
  // No span comes before, so the next line is continued backwards: 0.0 - 0.05, wrapped to 0.95.
  const double first_span[3] = {0.9, 0.0, 0.1};
  EXPECT_NEAR(Eval(first_span, 3, 0.5), 0.95, 1e-15);
  // A lone span has no neighbour and is blended plainly.
  const double single[2] = {0.05, 0.95};
  EXPECT_NEAR(Eval(single, 2, 0.5), 0.5, 1e-15);
}

TEST_F(TextureTest, SeamAcrossVRows) {
  // Three v segments: rows 0.8, 0.9, 0.0, 0.1 (constant along u).
  const double rows[4] = {0.8, 0.9, 0.0, 0.1};
  double values[8];
  // u runs fastest, two equal values per row.
  for (int j = 0; j < 4; ++j) values[2 * j] = values[2 * j + 1] = rows[j];
  const std::uint16_t degrees[2] = {1, 1};
  const std::uint32_t counts[2] = {2, 4};
  const int wrap[2] = {1, 0};
  // Patch of v segment 1 (rows 0.9 and 0.0), halfway: the previous row's line.
  EXPECT_NEAR(geoev_texture_patch_value(0.3, 0.5, values + 2, degrees, 2, wrap, counts), 0.95, 1e-15);
}

}  // namespace
