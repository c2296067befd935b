// Polyline lists of surface intersections: polylines are stored in pairs
// without duplicates, open ones ending inside the domain are removed, and
// closed border polylines are oriented and grouped as outer boundaries with
// their holes.
#include <algorithm>
#include <cmath>

#include "faces/bline.h"

namespace vjlib {

B_Line::B_Line(int n, const double* xy) : Line(n, 2) { std::copy(xy, xy + 2 * n, data); }

static bool Near(const double* a, const double* b, double e) {
  return std::fabs(a[0] - b[0]) <= e && std::fabs(a[1] - b[1]) <= e;
}

static bool RepeatsFirstSegment(const B_LineArray& stored, const B_Line& line) {
  constexpr double e = 1e-5;
  const double* p0 = line.Row(0);
  const double* p1 = line.Row(1);
  for (int k = 0; k < stored.count; ++k) {
    const B_Line& s = *stored.At(k);
    if (s.rows < 2) continue;
    // A stored segment running the other way counts as a repeat too.
    if ((Near(s.Row(0), p0, e) && Near(s.Row(1), p1, e)) || (Near(s.Row(1), p0, e) && Near(s.Row(0), p1, e)))
      return true;
  }
  return false;
}

// The stored copy takes the polyline's buffer and attached points over.
static void HandOver(B_LineArray& to, B_Line& line) {
  if (line.own < 2) line.own = 1;
  // Set before the copy is made: the copy constructor takes the attached points over only from a
  // shared polyline, and the source's destructor then leaves them alone.
  if (line.shared == 0) line.shared = 1;
  to.Set(to.count, new B_Line(line));
}

void B_LineArray::AddPiecePair(B_Line& lineA, B_LineArray& arrayB, B_Line& lineB) {
  // The row count is tested first because this line and RepeatsFirstSegment read rows 0 and 1.
  if (lineA.rows < 2 || lineA[0].DistanceTo(lineA[1]) < 1e-6) return;
  if (RepeatsFirstSegment(*this, lineA)) return;
  HandOver(*this, lineA);
  HandOver(arrayB, lineB);
}

static bool OnDomainBorder(const double* p) {
  constexpr double e = 1e-6;
  return p[0] < e || p[0] > 1.0 - e || p[1] < e || p[1] > 1.0 - e;
}

void B_LineArray::RemoveLooseEndedPieces(B_LineArray& companions) {
  for (int j = 0; j < count;) {
    const B_Line& a = *At(j);
    const B_Line& b = *companions.At(j);
    const bool closed = a.rows >= 3 && a[0].DistanceTo(a[a.rows - 1]) <= 1e-6;
    // One surface is enough for each end: a start at (0, 0.4) on the first passes even when the
    // companion starts at (0.5, 0.5).
    const bool startOnBorder = OnDomainBorder(a.Row(0)) || OnDomainBorder(b.Row(0));
    const bool endOnBorder = OnDomainBorder(a.Row(a.rows - 1)) || OnDomainBorder(b.Row(b.rows - 1));
    if (closed || (startOnBorder && endOnBorder)) {
      ++j;
      continue;
    }
    // j stays put because the next pair moves into this slot. Both arrays drop the same position,
    // which keeps them index-aligned.
    Remove(j + 1, 1);
    companions.Remove(j + 1, 1);
  }
}

static double SignedArea(const B_Line& line) {
  Vector reference(2, 0.0);
  reference[0] = 1.0;
  return line.PolygonArea(&reference);
}

// Testing only the first point of inner decides nesting as long as the polylines do not cross.
static bool Contains(const B_Line& outer, const B_Line& inner) { return outer.ContainsPoint(inner[0]) == 1; }

void Border::GroupByNesting() {
  for (int i = 0; i < count; ++i) {
    int depth = 0;
    for (int k = 0; k < count; ++k)
      if (k != i && Contains(*At(k), *At(i))) ++depth;
    At(i)->reserved = depth;
  }
  for (int i = 0; i < count; ++i) {
    B_Line& line = *At(i);
    const bool outer = line.reserved % 2 == 0;
    const double area = SignedArea(line);
    // The depth shrinks to a flag here: depths 0 and 2 become 1 (outer), depth 1 becomes 0 (hole).
    // The loops below rely on this flag until group numbers replace it.
    line.reserved = outer ? 1 : 0;
    if (outer ? area < 0.0 : area > 0.0) line.Reverse();
  }
  // Outer boundaries inside others (islands in holes) go first.
  for (int j = 0; j < count; ++j)
    for (int k = j + 1; k < count; ++k)
      if (At(j)->reserved && At(k)->reserved && Contains(*At(j), *At(k))) Swap(j, k);
  int group = 1;
  for (int p = 0; p < count; ++group) {
    int first = p;
    while (first < count && At(first)->reserved == 0) ++first;
    if (first == count) return;
    Swap(p, first);
    At(p)->reserved = group;
    int next = p + 1;
    // Packs the polylines inside the outer one directly behind it, with next marking the end of
    // the group. Islands were grouped earlier, so they no longer lie in this range.
    for (int m = p + 1; m < count; ++m)
      if (Contains(*At(p), *At(m))) Swap(next++, m);
    p = next;
  }
}

}  // namespace vjlib
