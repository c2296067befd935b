// Intersections of two 3-D B-spline curves.
//
// Curves in the plane z = 0 are intersected in the plane (the parameter-space
// case); others through the extrema of their distance, kept where the
// distance is within the tolerance. The ends of each curve are tested
// against the other as well, so that touching ends and the ends of overlaps
// are found. Records are ordered by the parameter on the first curve and
// points closer than the tolerance are reported once, by their first record.
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <IntRes2d_IntersectionPoint.hxx>
#include <IntRes2d_IntersectionSegment.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/intersect.h"
#include "kernel/memory.h"
#include "kernel_geom.h"

using namespace kernel_geom;

void* curve_curve_int::operator new(std::size_t bytes) { return acis_allocate(bytes); }

void curve_curve_int::operator delete(void* p) { acis_discard(p); }

namespace {

struct Meeting {
  double t1;
  double t2;
};

bool in_plane_z0(Geom_BSplineCurve const& g, double tol) {
  for (int i = 1; i <= g.NbPoles(); ++i) {
    if (std::fabs(g.Pole(i).Z()) > tol) return false;
  }
  return true;
}

void planar_meetings(Geom_BSplineCurve const& a, Geom_BSplineCurve const& b, double tol, std::vector<Meeting>& out) {
  Geom2dAPI_InterCurveCurve inter(to_2d(a), to_2d(b), tol);
  Geom2dInt_GInter const& found = inter.Intersector();
  for (int i = 1; i <= found.NbPoints(); ++i) {
    out.push_back({found.Point(i).ParamOnFirst(), found.Point(i).ParamOnSecond()});
  }
  for (int i = 1; i <= found.NbSegments(); ++i) {
    IntRes2d_IntersectionSegment const& s = found.Segment(i);
    if (s.HasFirstPoint()) out.push_back({s.FirstPoint().ParamOnFirst(), s.FirstPoint().ParamOnSecond()});
    if (s.HasLastPoint()) out.push_back({s.LastPoint().ParamOnFirst(), s.LastPoint().ParamOnSecond()});
  }
}

void spatial_meetings(Handle(Geom_BSplineCurve) const& a, Handle(Geom_BSplineCurve) const& b, double tol,
                      std::vector<Meeting>& out) {
  GeomAPI_ExtremaCurveCurve extrema(a, b);
  // Parallel curves have no isolated extrema: their overlap is found from
  // the ends.
  if (extrema.Extrema().IsParallel()) return;
  for (int i = 1; i <= extrema.NbExtrema(); ++i) {
    if (extrema.Distance(i) > tol) continue;
    double t1 = 0.0, t2 = 0.0;
    extrema.Parameters(i, t1, t2);
    out.push_back({t1, t2});
  }
}

// Each end of `from` that lies within tol of `onto`.
void end_meetings(Handle(Geom_BSplineCurve) const& from, Handle(Geom_BSplineCurve) const& onto, double tol,
                  bool fromIsFirst, std::vector<Meeting>& out) {
  for (double t : {from->FirstParameter(), from->LastParameter()}) {
    GeomAPI_ProjectPointOnCurve projection(from->Value(t), onto);
    double bestT = 0.0, best = tol;
    bool near = false;
    for (int i = 1; i <= projection.NbPoints(); ++i) {
      if (projection.Distance(i) <= best) {
        best = projection.Distance(i);
        bestT = projection.Parameter(i);
        near = true;
      }
    }
    for (double e : {onto->FirstParameter(), onto->LastParameter()}) {
      const double d = onto->Value(e).Distance(from->Value(t));
      if (d <= best) {
        best = d;
        bestT = e;
        near = true;
      }
    }
    if (near) out.push_back(fromIsFirst ? Meeting{t, bestT} : Meeting{bestT, t});
  }
}

}  // namespace

curve_curve_int* bs3_curve_bs3_curve_int(bs3_curve a, bs3_curve b, double tol) {
  Geom_BSplineCurve const& ga = geometry(a);
  Geom_BSplineCurve const& gb = geometry(b);
  const double within = usable_tol(tol);
  std::vector<Meeting> meetings;
  guarded([&] {
    if (in_plane_z0(ga, within) && in_plane_z0(gb, within)) {
      planar_meetings(ga, gb, within, meetings);
    } else {
      spatial_meetings(a->curve, b->curve, within, meetings);
    }
    end_meetings(a->curve, b->curve, within, true, meetings);
    end_meetings(b->curve, a->curve, within, false, meetings);
  });
  std::sort(meetings.begin(), meetings.end(), [](Meeting const& x, Meeting const& y) { return x.t1 < y.t1; });

  // A point within tol of one already kept is the same meeting (the seam
  // of a closed curve is met at both ends): the earlier record stays.
  std::vector<std::pair<Meeting, position>> kept;
  for (Meeting const& m : meetings) {
    position p;
    bs3_curve_eval(m.t1, a, p);
    const bool seen =
        std::any_of(kept.begin(), kept.end(), [&](auto const& k) { return (p - k.second).len() <= within; });
    if (!seen) kept.emplace_back(m, p);
  }

  // Built from the back so that the list runs by increasing t1.
  curve_curve_int* head = nullptr;
  try {
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
      head = new curve_curve_int(head, it->second, it->first.t1, it->first.t2);
  } catch (...) {
    while (head) delete std::exchange(head, head->next);
    throw;
  }
  return head;
}
