// Closest approach of two polylines and curve samples paired with their
// parameters.
#pragma once

#include "core/line.h"
#include "core/point.h"

namespace vjlib {

class ParamPointList;

/// The closest approach of polylines a and b: coordinate 0 the distance,
/// index1/param1 segment and fraction on a, index2/param2 on b; refine
/// nonzero searches the segments beside the nearest vertices in tenths.
PointX ClosestPolylinePoints(const Line& a, const Line& b, int refine);

/// Sample points (3 columns) with the curve parameter of each; owns both.
class SampledPolyline {
 public:
  Line* points;    ///< one row per sample
  Vector* params;  ///< the parameter of each sample

  /// The samples of the list, in list order.
  explicit SampledPolyline(ParamPointList& samples);
  SampledPolyline(const SampledPolyline&) = delete;
  SampledPolyline& operator=(const SampledPolyline&) = delete;
  /// Deletes points and params.
  ~SampledPolyline();

  /// Replaces the points by count even points on the first segment, with
  /// uniform parameters i / (count - 1).
  void ResampleSegment(int count);
  /// The parameter at fraction f along segment i (the last sample's for the last point).
  double ParameterAt(int i, double f) const;
  /// The two members (still owned).
  Line* Points() const { return points; }
  Vector* Params() const { return params; }
};

}  // namespace vjlib
