// The deviation record of curve fitting. The fitting constructors are
// members of QelNurbsCurve (entities/nurbscurve.h).
#pragma once

namespace vjlib {

/// How closely a fitted curve follows its data: the two vertex counts of the
/// polyline fitter (only it writes them), the largest and the mean distance,
/// and the data and curve points at which the largest occurs.
struct FitDeviation {
  int smoothBreaks = 0;          ///< smooth-break vertices the polyline fitter started with
  int corners = 0;               ///< corner vertices the polyline fitter started with
  double maxDeviation = 0.0;     ///< the largest distance found
  double meanDeviation = 0.0;    ///< mean distance (0 from the reduction constructors)
  double dataPoint[3] = {0, 0, 0};   ///< data (or reference) point of the largest distance
  double curvePoint[3] = {0, 0, 0};  ///< fitted curve's point of the largest distance

  /// Clears both distances (the counts and points stay).
  void ClearDistances() { maxDeviation = meanDeviation = 0.0; }
  /// Records distance d between data point p and curve point c when it exceeds maxDeviation.
  void Record(double d, const double* p, const double* c) {
    if (d <= maxDeviation) return;
    maxDeviation = d;
    for (int i = 0; i < 3; ++i) {
      dataPoint[i] = p[i];
      curvePoint[i] = c[i];
    }
  }
};

/// The polyline fitter's name for its report.
typedef FitDeviation FitReport;

}  // namespace vjlib
