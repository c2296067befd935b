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

class Line;
class Vector;
class intArray;
class QelNurbsCurveArray;

/// Fits cubics to the polyline within tol, cut at corners (turns of at least
/// pi - cornerAngle, when cornerAngle > 0) and joined across the ends of
/// segments at least longSegment long (when longSegment > 0); poleCount >= 4
/// fixes poleCount - 3 spans per piece. Segments the curves miss by more than
/// "JWSEGFITTOL" become corners and are refitted (at most twice). The curves
/// are appended to out. Result: the report of the last fit.
FitReport FitCurvesToPolyline(const Line& polyline, double tol, int poleCount, double longSegment, double cornerAngle,
                              int closed, QelNurbsCurveArray& out);
/// FitCurvesToPolyline with optional end tangents of the whole polyline.
FitReport FitCurvesToPolylineWithTangents(const Line& polyline, double tol, int poleCount, double longSegment,
                                          double cornerAngle, int closed, const Vector* startTangent,
                                          const Vector* endTangent, QelNurbsCurveArray& out);
/// One fitting pass: a least-squares cubic per piece between corners and
/// smooth breaks (vertex indexes); pieces after a smooth break are appended
/// to the curve before. Result: the largest deviation and mean over the
/// pieces, with the counts of smoothBreaks and corners.
FitReport FitPolylinePieces(const Line& polyline, double tol, int spans, int closed, const intArray& smoothBreaks,
                            const intArray& corners, double longSegment, const Vector* startTangent,
                            const Vector* endTangent, QelNurbsCurveArray& out);

}  // namespace vjlib
