// KvFitPntCurve: the cubic B-spline through a list of fit points, closed
// on request or when its ends meet, or parametrised about one chosen point.
#pragma once

#include "kvcurve.h"
#include "pzge/array.h"

/// A cubic curve interpolating fit points at chord-length parameters (type
/// 102). The fit points are not kept: the curve is an ordinary KvCurve
/// whose wire body holds the interpolating B-spline. Nearly planar points
/// are flattened onto their plane first; equal consecutive points get
/// parameters 100 knot tolerances apart.
class KvFitPntCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvFitPntCurve, KvCurve, KvI::kTypeFitPntCurve)

 public:
  /// No wire body (invalid); what KvI::Factory(102) makes.
  KvFitPntCurve() = default;
  /// The curve through the points; when the first and last points coincide
  /// (within resabs) it is closed with one tangent at both ends (both flags
  /// 1). No body for fewer than 2 points or when all points coincide.
  explicit KvFitPntCurve(PzArray<PzGePoint3d> const& points);
  /// The curve through the points, closed only when `closed` is non-zero:
  /// the last point is then replaced by the first when they differ, and the
  /// ends share one tangent (both flags 1). No body for fewer than 2 points
  /// or when all points coincide.
  KvFitPntCurve(PzArray<PzGePoint3d> const& points, int closed);
  /// The curve through the points with normalised chord-length parameters,
  /// point zeroIndex at parameter 0 (those before it negative), closed as
  /// the first constructor. All points coincident: the degree-1 segment
  /// from the first point to the second. No body for fewer than 2 points
  /// or a zeroIndex outside 0 .. count - 1.
  KvFitPntCurve(int zeroIndex, PzArray<PzGePoint3d> const& points);
  KvFitPntCurve(const KvFitPntCurve& other) = default;
  KvFitPntCurve& operator=(const KvFitPntCurve& other) = default;
  ~KvFitPntCurve() override = default;
  /// A new KvFitPntCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvFitPntCurve)

  /// Does nothing: the curve is not refitted. Result: 0.
  KvI::errCode AddFitPoint(PzGePoint3d const& point);

 private:
  enum class Closure { kWhenEndsMeet, kForced, kNone };
  void Interpolate(PzArray<PzGePoint3d> const& points, Closure closure, int zeroIndex);
  void MakeDegenerateSegment(PzArray<PzGePoint3d> const& points);
};
