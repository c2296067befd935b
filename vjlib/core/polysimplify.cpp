// Polyline clean-up and segmentation: collinear and coincident vertices
// removed with a parameter vector and a companion polyline kept in step,
// reversals removed, and corners found by the turn angle and the sagitta of
// the circle through three vertices.

#include <cmath>
#include <cstring>

#include "algorithms/polyshape.h"
#include "core/line.h"
#include "core/numarrays.h"

namespace vjlib {

// Moves rows from..rows-1 of l down to position to (within its buffer).
static void ShiftRowsDown(Line& l, int to, int from, int rows) {
  std::memmove(l.Row(to), l.Row(from), sizeof(double) * static_cast<size_t>(l.dim) * (rows - from));
}

static void CopyRow(Line& l, int to, int from) {
  if (to != from) std::memmove(l.Row(to), l.Row(from), sizeof(double) * static_cast<size_t>(l.dim));
}

// The collinear pass: runs of rows within tol of the chord of their anchor
// and the row after the run are removed.
static void RemoveCollinearRuns(Line& l, double tol, Vector* params, Line* companion) {
  int b = 1;
  do {
    int end = b, removeTo = b;  // rows b .. removeTo - 1 are removable
    for (;;) {
      Vector chord(l[end + 1] - l[b - 1]);
      const double L = chord.Length();
      if (L > 1e-6) chord.Normalize();
      if (L < 0.1 * tol) {
        removeTo = end;
        break;
      }
      bool within = true;
      for (int k = b; k <= end && within; ++k) within = Vector(l[k] - l[b - 1]).PerpendicularLength(chord) < tol;
      if (!within) {
        removeTo = end;
        break;
      }
      if (end >= l.rows - 2) {
        removeTo = end + 1;
        break;
      }
      ++end;
    }
    const int e = removeTo;
    if (e > b) {
      const int rows = l.rows;
      ShiftRowsDown(l, b, e, rows);
      l.rows -= e - b;
      if (params) params->Remove(b + 1, e - b);
      if (companion) {
        ShiftRowsDown(*companion, b, e, companion->rows);
        companion->rows -= e - b;
      }
    }
    ++b;
  } while (b + 1 < l.rows - 1);
}

Line& Line::Simplify(double tol, int keepCollinear, Vector* params, Line* companion) {
  if (rows < 2) return *this;
  if (!keepCollinear && rows > 2) RemoveCollinearRuns(*this, tol, params, companion);
  const double d = tol < 0.001 ? tol : 0.001;
  int i = 0;
  auto keep = [&](int to, int from) {
    CopyRow(*this, to, from);
    if (params) (*params)[to] = (*params)[from];
    if (companion) CopyRow(*companion, to, from);
  };
  for (int j = 1; j + 1 < rows; ++j)
    if ((*this)[j].DistanceTo((*this)[i]) > d) keep(++i, j);
  const int last = rows - 1;
  if (last > 0) {
    if ((*this)[last].DistanceTo((*this)[i]) < d)
      keep(i, last);
    else
      keep(++i, last);
  }
  rows = i + 1;
  if (params && params->Count() > rows) params->Remove(rows + 1, params->Count() - rows);
  if (companion && companion->rows > rows) companion->rows = rows;
  return *this;
}

// The unit direction of b - a and its length.
static Vector Direction(const Point& a, const Point& b, double* length) {
  Vector v(b - a);
  *length = v.Length();
  if (*length > 1e-6) v.Normalize();
  return v;
}

void Line::RemoveReversals(Line* companion, double cosLimit) {
  if (rows <= 2) return;
  auto remove = [&](int r) {
    RemoveRow(r);
    if (companion) companion->RemoveRow(r);
  };
  int n = 1;
  while (n < rows - 1) {
    double L1, L2, L3;
    const Vector u1 = Direction((*this)[n - 1], (*this)[n], &L1);
    if (L1 < 1e-4) {
      remove(n);
      continue;
    }
    const Vector u2 = Direction((*this)[n], (*this)[n + 1], &L2);
    if (u2.Dot(u1) < -cosLimit) {
      int victim = n;
      if (n < rows - 2) {
        const Vector u3 = Direction((*this)[n + 1], (*this)[n + 2], &L3);
        if (u3.Dot(u2) < -cosLimit) victim = L3 > L1 ? n + 1 : n;
      }
      remove(victim);
      if (n > 1) --n;
      continue;
    }
    ++n;
  }
}

// The sagitta of a chord of length c on a circle of radius R (2 heightTol
// when the chord does not fit the circle).
static double Sagitta(double c, double R, double heightTol) {
  const double arg = 1.0 - 0.25 * c * c / (R * R);
  return arg < 0.0 ? 2.0 * heightTol : (1.0 - std::sqrt(arg)) * R;
}

int Line::FindCorners(intArray& ends, double angleTol, double heightTol) const {
  int found = 0;
  for (int e = 1; e + 1 < rows; ++e) {
    const Vector a((*this)[e] - (*this)[e - 1]), b((*this)[e + 1] - (*this)[e]);
    const double theta = a.Angle(b);  // the turn angle, in [0, pi]
    bool corner = theta > 10.0 * angleTol;
    if (!corner && theta > angleTol) {
      double R = 0.0, angle = 0.0;
      if (ClassifyChord((*this)[e - 1], (*this)[e], (*this)[e + 1], 1e-10, 10.0, &R, &angle) != 2)
        corner = true;
      else
        corner = Sagitta(a.Length(), R, heightTol) > heightTol || Sagitta(b.Length(), R, heightTol) > heightTol;
    }
    if (corner) {
      const int next = e + 1;
      ends.SetAt(found++, &next);
    }
  }
  ends.SetAt(found++, &rows);
  return found;
}

}  // namespace vjlib
