/*
 * Checks the matrix and random routines against hand-worked values, against each other and against
 * the C library. The matrix tests stress calls whose output is also an input, the special cases
 * for w and for a null matrix, and what inversion does with matrices it cannot invert properly.
 * The random tests compare the generator state word by word and then the sequence with drand48. A
 * fresh thread is used where untouched per-thread generators are needed.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/support/runtime_fixture.h"
#include "runtime/matrix.h"
#include "runtime/random.h"

namespace {

class MatrixTest : public RuntimeFixture {};

void ExpectNear(const float* a, const float* b, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "entry " << i;
}

TEST_F(MatrixTest, ProductMayOverwriteEitherFactor) {
  const float a0[16] = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1};
  const float b0[16] = {2, 0, 0, 1, 0, 3, 1, 0, 1, 0, 2, 0, 0, 1, 0, 1};
  float expected[16];
  zt_matrix_prod(expected, a0, b0);
  // Entry 0 is row 0 of a0 times column 0 of b0: 1*2 + 2*0 + 0*1 + 0*0 = 2. With the factors
  // swapped it would be 7, so this also fixes the order of multiplication.
  EXPECT_FLOAT_EQ(expected[0], 2);
  EXPECT_FLOAT_EQ(expected[1], 6);
  EXPECT_FLOAT_EQ(expected[3], 1);
  float a[16], b[16];
  std::copy(a0, a0 + 16, a);
  std::copy(b0, b0 + 16, b);
  zt_matrix_prod(a, a, b);
  // Tolerance 0: the in-place product must equal the separate one exactly, which fails if a
  // factor's entry is overwritten before its last use.
  ExpectNear(a, expected, 0);
  // The product above replaced a, so it is restored before b becomes the target.
  std::copy(a0, a0 + 16, a);
  zt_matrix_prod(b, a, b);
  ExpectNear(b, expected, 0);
}

TEST_F(MatrixTest, PointTransformDividesByWUnlessItIsZeroOrOne) {
  struct Case {
    float w_row;  // m[15]
    float x;      // expected x of (1, 2, 3)
  };
  // With an identity matrix apart from m[15], the transformed w is m[15] itself. For 2, x becomes
  // 1 / 2 = 0.5; for 0 the division is skipped and x stays 1.
  for (Case c : {Case{2, 0.5f}, Case{1, 1}, Case{0, 1}}) {
    SCOPED_TRACE(c.w_row);
    float m[16];
    zt_matrix_ident(m);
    m[15] = c.w_row;
    ztVector p{1, 2, 3};
    zt_point_transform(&p, &p, m);
    EXPECT_FLOAT_EQ(p.x, c.x);
  }
  ztVector p{1, 2, 3}, r{};
  // A null matrix acts as the identity, so the point is copied.
  zt_point_transform(&r, &p, nullptr);
  EXPECT_FLOAT_EQ(r.z, 3);
}

TEST_F(MatrixTest, RotationAboutZMapsXOntoY) {
  float m[16];
  zt_matrix_rotate(m, 0, 0, static_cast<float>(M_PI / 2));
  ztVector v{1, 0, 0};
  zt_vector_transform(&v, &v, m);
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 1, 1e-6);
  zt_matrix_rotate(m, 0, 0, 0);
  float identity[16];
  zt_matrix_ident(identity);
  // Angle zero must give the identity exactly, hence tolerance 0.
  ExpectNear(m, identity, 0);
  ztVector axis{0, 0, 1};
  float n[16];
  zt_matrix_rotate_axis(n, &axis, static_cast<float>(M_PI / 2));
  zt_matrix_rotate(m, 0, 0, static_cast<float>(M_PI / 2));
  ExpectNear(n, m, 1e-6f);
  ztVector t{0, 1, 0};
  zt_vector_transform_T(&t, &t, m);
  EXPECT_NEAR(t.x, 1, 1e-6) << "the transpose turns back";
}

TEST_F(MatrixTest, InversionOfRegularZeroRowAndSingularMatrices) {
  MessageCapture capture;
  const float m[16] = {2, 0, 0, 0, 0, 4, 1, 0, 0, 0, 1, 0, 3, 5, 7, 1};
  float inverse[16], product[16], identity[16];
  EXPECT_EQ(zt_matrix_invert(inverse, m), 1);
  zt_matrix_prod(product, m, inverse);
  zt_matrix_ident(identity);
  ExpectNear(product, identity, 1e-5f);

  float zero_row[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float untouched[16];
  // The 9s are a marker: a failed inversion must leave the output as it was.
  std::fill(untouched, untouched + 16, 9.0f);
  EXPECT_EQ(zt_matrix_invert(untouched, zero_row), 0);
  EXPECT_FLOAT_EQ(untouched[0], 9.0f);
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "cannot invert a transformation matrix");
  EXPECT_EQ(capture.at(MSG_WARNING)[0].number % 1000, 6);

  // Row 1 is twice row 0, but no row is all zero. Such a matrix is not refused: the call returns 1
  // with huge entries and adds no warning, so a return of 1 doesn't prove that the matrix was
  // regular.
  const float singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(zt_matrix_invert(inverse, singular), 1);
  EXPECT_GT(std::fabs(inverse[0]) + std::fabs(inverse[1]) + std::fabs(inverse[4]), 1e6f) << "huge entries";
  EXPECT_EQ(capture.at(MSG_WARNING).size(), 1u);

  float fresh[16], in_place[16];
  zt_matrix_invert(fresh, m);
  std::copy(m, m + 16, in_place);
  EXPECT_EQ(zt_matrix_invert(in_place, in_place), 1);
  ExpectNear(in_place, fresh, 0);
}

TEST_F(MatrixTest, IdentityTestComparesBytes) {
  float m[16];
  zt_matrix_ident(m);
  EXPECT_EQ(zt_matrix_isident(m), 1);
  // Negative zero equals zero as a number but differs in its sign bit, so a byte comparison says
  // no.
  m[4] = -0.0f;
  EXPECT_EQ(zt_matrix_isident(m), 0);
  const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  // The determinant of the upper 3x3 part: 2 * 3 * 4 = 24.
  EXPECT_FLOAT_EQ(zt_matrix_rot_det(scale), 24);
}

class RandomTest : public RuntimeFixture {};

TEST_F(RandomTest, SequenceEqualsDrand48) {
  zt_srandom(0x12345678);
  RandomState state = random_global_state();
  // The 48-bit state is kept low word first: the fixed 0x330E, then the seed's low half 0x5678 and
  // its high half 0x1234, as srand48 arranges it.
  EXPECT_EQ(state.x[0], 0x330E);
  EXPECT_EQ(state.x[1], 0x5678);
  EXPECT_EQ(state.x[2], 0x1234);
  srand48(0x12345678);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(zt_random(), static_cast<float>(drand48())) << "value " << i;
  // A caller's own state set to the same three words must give the same first value, independent
  // of the global one.
  RandomState own{{0x330E, 0x5678, 0x1234}};
  srand48(0x12345678);
  EXPECT_EQ(zt_erandom(&own), static_cast<float>(drand48()));
  random_init();
  state = random_global_state();
  EXPECT_EQ(state.x[0], 0x330E);
  EXPECT_EQ(state.x[1], 0xCE6D);
  EXPECT_EQ(state.x[2], 0x5DEE);
}

TEST_F(RandomTest, FreshThreadGeneratorsStartAtZero) {
  // A new thread is needed because the generators of the test's own thread may already have
  // advanced.
  std::thread([] {
    RuntimeFixture::AttachThread();
    // From state 0 one step of the drand48 recurrence leaves only its addend 0xB, so the first
    // value is 11 / 2^48.
    EXPECT_EQ(lib_thread_random(3), static_cast<float>(0xB * 0x1p-48));
    EXPECT_EQ(zt_par_random(nullptr), static_cast<float>(0xB * 0x1p-48)) << "generator 7 is fresh too";
    // The count itself is one past the last valid index; the answer is 0 rather than a draw.
    EXPECT_EQ(lib_thread_random(kLibThreadRandomCount), 0.0f);
    RuntimeFixture::DetachThread();
  }).join();
}

}  // namespace
