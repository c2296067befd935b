// Clipping boundary polylines by a border, the common region of two borders
// and clipping a border to a parameter box. Positions on a polyline are a
// segment index plus the fraction along that segment.
#include <algorithm>
#include <cmath>

#include "core/point.h"
#include "faces/bline.h"

namespace vjlib {

static double PositionOf(const PointX& x) { return x.index1 + x.param1; }

// The (u, v) distance of two points of any width.
static double PlaneDistance(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

static bool EndsMeet(const Line& l, double tol) { return l.rows > 1 && PlaneDistance(l[0], l[l.rows - 1]) <= tol; }

static PointX* MarkerAt(const Line& l, int row) {
  auto* m = new PointX(l[row]);
  m->index1 = row == 0 ? 0 : l.rows - 2;
  m->param1 = row == 0 ? 0.0 : 1.0;
  return m;
}

// The crossings of line with every border polyline, sorted along line. A
// closed line keeps a polyline's crossings only when there are at least two,
// so that a one-point touch neither cuts nor flips the line.
static void CollectCrossings(const B_Line& line, const Border& border, PointXArray& out) {
  const bool open = !EndsMeet(line, 1e-6);
  for (int b = 0; b < border.count; ++b) {
    if (!border.At(b)) continue;
    PointXArray found;
    line.Intersect(found, *border.At(b), line.dim, 0, 1e-5);
    if (!open && found.count < 2) continue;
    for (int k = 0; k < found.count; ++k) out.Set(out.count, new PointX(*found.At(k)));
  }
  out.SortByParameter(1);
}

// Moves the seam crossing of a closed polyline to its end when the stretch
// between the first two crossings lies on the wrong side. Result: true when
// the end markers must still be added.
static bool SettleSeam(const B_Line& line, const Border& border, int side, PointXArray& cuts) {
  if (!EndsMeet(line, 0.001) || cuts.count < 2 || PlaneDistance(*cuts.At(0), line[0]) > 0.001) return true;
  const Point mid = line.PointAtPosition((PositionOf(*cuts.At(0)) + PositionOf(*cuts.At(1))) / 2.0);
  if (border.ContainsPoint(mid) == side) return true;
  cuts.At(0)->index1 = line.rows - 2;
  cuts.At(0)->param1 = 1.0;
  cuts.SortByParameter(1);
  return false;
}

static void AddEndMarkers(const B_Line& line, const Border& border, int side, PointXArray& cuts) {
  const int last = line.rows - 1;
  if (PlaneDistance(*cuts.At(0), line[0]) > 0.001 && border.ContainsPoint(line[0]) == side)
    cuts.InsertAfter(-1, MarkerAt(line, 0));
  if (PlaneDistance(*cuts.At(cuts.count - 1), line[last]) > 0.001 && border.ContainsPoint(line[last]) == side)
    cuts.Set(cuts.count, MarkerAt(line, last));
}

Border B_Line::ClipByBorder(const Border& border, int side) const {
  Border pieces;
  if (rows < 2) return pieces;
  PointXArray cuts;
  CollectCrossings(*this, border, cuts);
  if (cuts.count == 0) {
    if (border.ContainsPoint(PointAtPosition(0.5)) != side) return pieces;
    cuts.Set(0, MarkerAt(*this, 0));
    cuts.Set(1, MarkerAt(*this, rows - 1));
  } else if (SettleSeam(*this, border, side, cuts)) {
    AddEndMarkers(*this, border, side, cuts);
  }
  for (int k = 0; k + 1 < cuts.count; ++k) {
    const double m = PositionOf(*cuts.At(k)), o = PositionOf(*cuts.At(k + 1));
    if (o - m <= 1e-5 || border.ContainsPoint(PointAtPosition((m + o) / 2.0)) != side) continue;
    pieces.Set(pieces.count, new B_Line(Extract(m, o)));
  }
  return pieces;
}

Border B_LineArray::ClipByBorder(const Border& border, int side) const {
  Border pieces;
  for (int i = 0; i < count; ++i) {
    if (!At(i)) continue;
    Border part = At(i)->ClipByBorder(border, side);
    pieces.TakeAll(part);
  }
  return pieces;
}

Border Border::Intersect(Border& other, int side) {
  Border common = ClipByBorder(other, side);
  Border theirs = other.ClipByBorder(*this, 1);
  common.TakeAll(theirs);
  RemoveAll();
  common.JoinOpenPieces(static_cast<LineArray*>(nullptr));
  TakeAll(common);
  for (int i = 0; i < count; ++i)
    if (At(i) && EndsMeet(*At(i), 0.01)) At(i)->Close(1e-4);
  return *this;
}

Border Border::ClipToBox(double u0, double v0, double u1, double v1) {
  if (count == 0) return Border();
  const double cut[4] = {u0 <= 0.0 ? -1.0 : u0, v0 <= 0.0 ? -1.0 : v0, u1 >= 1.0 ? 2.0 : u1, v1 >= 1.0 ? 2.0 : v1};
  const double corners[10] = {cut[0], cut[1], cut[2], cut[1], cut[2], cut[3], cut[0], cut[3], cut[0], cut[1]};
  Border box;
  box.Set(0, new B_Line(5, corners));
  Intersect(box, 1);
  const double u[2] = {u0, u1}, v[2] = {v0, v1};
  for (int i = 0; i < count; ++i)
    if (At(i)) At(i)->ToBoxParameters(u, v);
  return *this;
}

}  // namespace vjlib
