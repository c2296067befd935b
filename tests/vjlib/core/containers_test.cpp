// Sample lists, the small work vectors and the growable number arrays.
#include <gtest/gtest.h>

#include "core/line.h"
#include "core/numarrays.h"
#include "core/paramlist.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// Every sample lies on the x axis, so one number fixes its place and the tests can tell nodes
// apart by t alone.
ParamPoint S(double x, double t) { return ParamPoint(P({x, 0, 0}), t); }

// Clearing the cursor makes the next call to Next start at the head, wherever an earlier step or
// edit left it. The null that Next returns after the tail ends the loop, so each node is read once
// although the list is circular.
std::vector<double> Walk(ParamPointList& list) {
  std::vector<double> ts;
  list.cursor = nullptr;
  while (ParamPoint* p = list.Next()) ts.push_back(p->t);
  return ts;
}

TEST(ParamPointList, WalksCircularlyAndEditsAtTheCursor) {
  ParamPointList list;
  EXPECT_EQ(list.Next(), nullptr);
  for (double t : {1, 2, 3}) list.AppendCopy(S(0, t));
  std::vector<double> steps;
  // Five steps over three nodes give 1, 2, 3, then the null past the tail, recorded as -1, and
  // then 1 again. A finished walk therefore restarts by itself.
  for (int i = 0; i < 5; ++i) {
    ParamPoint* p = list.Next();
    steps.push_back(p ? p->t : -1);
  }
  EXPECT_EQ(steps, (std::vector<double>{1, 2, 3, -1, 1}));

  list.InsertCopyAfterCursor(S(0, 9));  // the cursor is on 1
  EXPECT_EQ(list.Next()->t, 9);
  list.PrependCopy(S(0, 0));
  EXPECT_EQ(Walk(list), (std::vector<double>{0, 1, 9, 2, 3}));
  list.Reverse();
  EXPECT_EQ(list.cursor, nullptr);
  EXPECT_EQ(Walk(list), (std::vector<double>{3, 2, 9, 1, 0}));

  ParamPointList one;
  one.PrependCopy(S(0, 4));
  // A lone node is its own successor, because tail->next is the head of the list.
  EXPECT_EQ(one.tail->next, one.tail);
  one.Reverse();
  EXPECT_EQ(Walk(one), (std::vector<double>{4}));
}

TEST(ParamPoint, TakesTheCartesianPosition) {
  // The fourth coordinate is a weight that is divided out: (2, 4, 6) over 2 gives (1, 2, 3).
  const ParamPoint h(P({2, 4, 6, 2}), 0.5);
  EXPECT_TRUE(Near({h.x, h.y, h.z, h.t}, {1, 2, 3, 0.5}));
  const ParamPoint flat(P({1, 2}), 0.25);
  EXPECT_TRUE(Near({flat.x, flat.y, flat.z}, {1, 2, 0}));
  ParamPoint s = h;
  s.VjPoint()[2] = 9;
  EXPECT_EQ(s.z, 9);
}

TEST(ParamPointList, HandOverCopySharesTheNodes) {
  ParamPointList* source = new ParamPointList;
  source->AppendCopy(S(1, 0.5));
  // The mark must be set before the copy is made, since the copy constructor reads it to decide
  // whether to take the nodes. From then on the copy is their one owner.
  source->hand_over = 1;
  ParamPointList copy(*source);
  delete source;  // frees nothing
  EXPECT_EQ(Walk(copy), (std::vector<double>{0.5}));
}

TEST(ParamPointList, ToLineCutsAParameterRange) {
  ParamPointList list;
  // Since x is 2t, the expected x of a cut is twice its parameter.
  for (double t : {0.0, 0.5, 1.0}) list.AppendCopy(S(2 * t, t));
  doubleArray params(0, 0);
  const Line whole = list.ToLine(0.0, 1.0, &params);
  EXPECT_EQ(whole.rows, 3);
  EXPECT_TRUE(Near({params.values, params.values + params.count}, {0, 0.5, 1}));

  // Both limits fall between samples, so end points are interpolated: 0.25 gives x = 0.5 and 0.75
  // gives x = 1.5. The sample at 0.5 is kept between them.
  const Line cut = list.ToLine(0.25, 0.75, &params);
  EXPECT_TRUE(Near(Values(cut), {0.5, 0, 0, 1, 0, 0, 1.5, 0, 0}));
  EXPECT_TRUE(Near({params.values, params.values + params.count}, {0.25, 0.5, 0.75}));
  EXPECT_EQ(list.cursor, nullptr);

  const Vector ts(list);
  EXPECT_TRUE(Near(Values(ts), {0, 0.5, 1}));
}

TEST(SmallVectors, GrowByDoubling) {
  PtrVector p;
  p.SlotFor(1);
  EXPECT_EQ(p.capacity, 32);
  p.SlotFor(33);
  EXPECT_EQ(p.capacity, 64);
  IntVector iv(0, 1);
  *iv.SlotFor(9) = 5;
  // Sixteen is the first power of two that holds nine slots.
  EXPECT_EQ(iv.capacity, 16);
  EXPECT_EQ(iv.values[15], 0);  // zero-filled
  iv.count = 9;
  const int five = 5;
  // SlotFor counts slots from 1 while Find answers with an index from 0, so the value put in slot
  // 9 is found at 8.
  EXPECT_EQ(iv.Find(&five), 8);

  int a = 1, b = 2;
  p.count = 2;
  *p.SlotFor(1) = &a;
  *p.SlotFor(2) = &b;
  // With two entries, index 2 is out of range and the answer is 0 with nothing removed. Removing
  // index 0 answers 1 and moves &b down to the front.
  EXPECT_EQ(p.RemoveAt(2), 0);
  EXPECT_EQ(p.RemoveAt(0), 1);
  EXPECT_EQ(p.Find(&b), 0);
}

TEST(NumberArrays, GrowInStepsAndSearchIntervals) {
  doubleArray d(0, 0);
  EXPECT_EQ(d.values, nullptr);
  EXPECT_EQ(d.growBy, 10);
  const double x = 1.0;
  d.Append(&x);
  EXPECT_EQ(d.capacity, 10);

  intArray ia(0, 10);
  const int v = 7;
  // Writing past the end makes index 25 the last entry, so count becomes 26. Capacity rises in
  // steps of 10 to 30, the first step that holds it.
  ia.SetAt(25, &v);
  EXPECT_EQ(ia.capacity, 30);
  EXPECT_EQ(ia.count, 26);

  intArray seq(0, 10);
  for (int k : {1, 2, 3}) seq.Append(&k);
  const int zero = 0;
  seq.Insert(0, &zero);
  EXPECT_EQ(std::vector<int>(seq.values, seq.values + seq.count), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(seq.Contains(3), 1);
  EXPECT_EQ(seq.Contains(4), 0);

  doubleArray list(0, 10);
  for (double k : {0.0, 0.5, 1.0}) list.Append(&k);
  // An inner knot belongs to the interval on its left, so 0.5 gives 0. The upper end 1.0 stays in
  // the last interval, and a value below the range is clamped to interval 0.
  for (auto [x, want] : std::vector<std::pair<double, int>>{{0.5, 0}, {0.7, 1}, {1.0, 1}, {-3.0, 0}})
    EXPECT_EQ(list.FindInterval(x), want) << x;

  const doubleArray fromVector = vjtest::V({3, 4}).ToDoubleArray();
  EXPECT_EQ(fromVector.count, 2);
  EXPECT_EQ(fromVector.growBy, 10);
  EXPECT_TRUE(Near(Values(Vector(fromVector)), {3, 4}));

  doubleArray lent(4, 10);
  // With notOwned set, the copy constructor takes the pointer instead of duplicating the values.
  // Both objects then show the same address, but only owner releases it.
  lent.notOwned = 1;
  doubleArray owner(lent);  // takes the buffer over and frees it
  EXPECT_EQ(owner.values, lent.values);
  EXPECT_EQ(owner.notOwned, 0);
}

}  // namespace
