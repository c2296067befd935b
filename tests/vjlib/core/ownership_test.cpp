// Ownership rules of the value types: hand-over copies, Take, moves, views.
#include <gtest/gtest.h>

#include "core/grid.h"
#include "core/line.h"
#include "core/vector.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::V;

namespace {

// Each owning type, seen through the fields the hand-over rule uses.
template <class T> double* Buffer(T& x);
// The types keep their storage under different field names. These specializations let one test
// body compare buffer addresses for all four.
template <> double* Buffer(Line& x) { return x.data; }
template <> double* Buffer(Matrix& x) { return x.values; }
template <> double* Buffer(PointMatrix& x) { return x.data; }
template <> double* Buffer(Vector& x) { return x.comps; }

// The pointer parameter only selects the overload and is never read, which is why the tests pass a
// typed null.
Line MakeOwning(Line*) { return Line(3, 3, 1.5); }
Matrix MakeOwning(Matrix*) { return Matrix(3, 3, 1.5); }
PointMatrix MakeOwning(PointMatrix*) {
  PointMatrix g(2, 2, 3);
  // Two by two points of width 3 make 12 values.
  std::fill(g.data, g.data + 12, 1.5);
  return g;
}
Vector MakeOwning(Vector*) { return Vector(9, 1.5); }

template <class T>
class Ownership : public ::testing::Test {};
using OwningTypes = ::testing::Types<Line, Matrix, PointMatrix, Vector>;
TYPED_TEST_SUITE(Ownership, OwningTypes);

TYPED_TEST(Ownership, CopyOfAHandOverSourceTakesItsBuffer) {
  TypeParam source = MakeOwning(static_cast<TypeParam*>(nullptr));
  double* buffer = Buffer(source);
  // A value of 1 marks the object as handing over, which the next copy acts on.
  source.own = 1;
  TypeParam copy(source);
  EXPECT_EQ(Buffer(copy), buffer);
  // The taken buffer is marked -1, while a deep copy is marked 0. Both values mean that the object
  // frees its buffer.
  EXPECT_EQ(copy.own, -1);
  // The source frees nothing when it ends; the copy frees the buffer once.
}

TYPED_TEST(Ownership, CopyOfAnOwnerIsDeep) {
  TypeParam source = MakeOwning(static_cast<TypeParam*>(nullptr));
  TypeParam copy(source);
  EXPECT_NE(Buffer(copy), Buffer(source));
  EXPECT_EQ(copy.own, 0);
}

TYPED_TEST(Ownership, TakeLeavesTheOtherEmptyAndMarked) {
  TypeParam a = MakeOwning(static_cast<TypeParam*>(nullptr));
  TypeParam b = MakeOwning(static_cast<TypeParam*>(nullptr));
  double* buffer = Buffer(b);
  // Take moves the pointer itself, so a ends up with the address b had and no values are copied.
  a.Take(b);
  EXPECT_EQ(Buffer(a), buffer);
  EXPECT_EQ(Buffer(b), nullptr);
  EXPECT_EQ(b.own, 1);
  // Although b still carries the hand-over mark, its pointer is null. A copy of it therefore gets
  // nothing, and the buffer now in a cannot be freed twice.
  TypeParam copyOfB(b);  // takes nothing that a owns
  EXPECT_EQ(Buffer(copyOfB), nullptr);
  EXPECT_NE(a.own, 1);
}

TYPED_TEST(Ownership, ReturnByValueIsAMoveAndLeavesNoHandOverMark) {
  auto make = [] {
    TypeParam local = MakeOwning(static_cast<TypeParam*>(nullptr));
    return local;
  };
  TypeParam result = make();
  // Below 1 accepts both owning states, 0 and -1, and rules out the hand-over mark 1 and the view
  // mark 2.
  EXPECT_LT(result.own, 1);
  TypeParam moved(std::move(result));
  // The moved-from object is read on purpose: its null buffer shows that the storage changed
  // hands.
  EXPECT_EQ(Buffer(result), nullptr);
  EXPECT_LT(moved.own, 1);
}

TEST(Ownership, LargeVectorAndLineRoundTrip) {
  constexpr int n = 40000;
  Vector v(n, 0.0);
  // Each entry holds its own index, so checking the last one shows that the full length came
  // through copy, assignment and Take.
  for (int i = 0; i < n; ++i) v[i] = i;
  Vector copy(v), assigned;
  assigned = copy;
  Vector taken;
  taken.Take(assigned);
  EXPECT_EQ(taken.Count(), n);
  EXPECT_EQ(taken[n - 1], n - 1);
  EXPECT_EQ(copy.own, 0);

  Line line(n, 3, 0.0);
  for (int i = 0; i < n; ++i) line.Row(i)[2] = i;
  Line lcopy(line), lassigned;
  lassigned = lcopy;
  Line ltaken;
  ltaken.Take(lassigned);
  EXPECT_EQ(ltaken.rows, n);
  EXPECT_EQ(ltaken.Row(n - 1)[2], n - 1);
}

TEST(Ownership, ViewsWriteThroughAndAreCopiedDeep) {
  Line line = L({{1, 2, 3}, {4, 5, 6}});
  // Indexing a line gives a view of the row, while copying that view makes separate storage.
  // Writing 40 to the copy therefore leaves the 4 in the line.
  Point row = line[1];
  Point copy(row);
  copy[0] = 40;
  EXPECT_EQ(line.Row(1)[0], 4);
  EXPECT_GT(copy.dim, 0);
  // Assigning to a view copies the values into the row it refers to and does not rebind it.
  row = vjtest::P({7, 8, 9});
  EXPECT_EQ(line.Row(1)[0], 7);

  Matrix m(2, 2, 1.0);
  Vector r = m.Row(1);
  // A value of 2 marks a view, which does not free the storage it points to.
  EXPECT_EQ(r.own, 2);
  r = V({5, 6});
  EXPECT_EQ(m(1, 1), 6);
  Vector deep(r);
  EXPECT_NE(deep.comps, r.comps);
}

TEST(OwnershipDeathTest, AViewAssignedAnotherSizeIsRefused) {
  Matrix m(2, 2, 1.0);
  PointMatrix g(2, 2, 3);
  std::fill(g.data, g.data + 12, 0.0);
  // In debug builds the statement dies in a child process. With NDEBUG it runs in this process
  // without having to die, so the checks at the end then test that the refused assignment wrote
  // nothing.
  EXPECT_DEBUG_DEATH(
      {
        Vector row = m.Row(0);
        row = V({1, 2, 3});
      },
      "another count");
  // The view covers two points of width 3, so a single point does not match although the width
  // does.
  EXPECT_DEBUG_DEATH(
      {
        Line row = g.Row(0);
        row = L({{1, 2, 3}});
      },
      "another size");
  // Nothing was freed or written: both objects are intact.
  EXPECT_EQ(m(0, 0), 1.0);
  EXPECT_EQ(g.data[0], 0.0);
}

TEST(Ownership, AssigningIntoAHandOverLineDropsTheLentBuffer) {
  Line source(2, 3, 1.0);
  source.own = 1;
  Line copy(source);  // takes the buffer
  // The new shape also has six values, so the old buffer would be large enough, but it now belongs
  // to copy. The assignment must allocate its own storage and clear the mark, or it would
  // overwrite copy.
  source = L({{1, 2}, {3, 4}, {5, 6}});
  EXPECT_EQ(source.own, 0);
  EXPECT_NE(source.data, copy.data);
  EXPECT_EQ(copy.Row(1)[2], 1.0);
}

}  // namespace
