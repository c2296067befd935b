// Trim points: a place on a curve with the side of the curve to be cut away
// there; and the trimmed curve, which keeps the part of its whole curve
// between its trim points.
#pragma once

#include "host/storage.h"
#include "host/tab.h"
#include "kvcurve.h"
#include "kvobject.h"

class KvCVCurve;
class KvSurface;

/// A curve parameter and the side to be cut away at it, stored in the host's
/// scene file as chunk 1000.
class KvCurveTrimPoint : public KvObject {
  KV_TYPE_MEMBERS(KvCurveTrimPoint, KvObject, KvI::kTypeCurveTrimPoint)
  KV_FIRST_COPY_MEMBER(KvCurveTrimPoint)

 public:
  /// The side cut away: 0 none chosen, 1 the start side (the part below the
  /// parameter), 2 the end side (the part above it).
  enum TrimDirection : int { kNoDirection = 0, kStartSide = 1, kEndSide = 2 };

  /// Parameter -9999999.0, direction 0.
  KvCurveTrimPoint() = default;
  /// Stores the parameter and the direction as given (no test).
  KvCurveTrimPoint(double parameter, TrimDirection direction) : parameter_(parameter), direction_(direction) {}
  KvCurveTrimPoint(const KvCurveTrimPoint&) = default;
  KvCurveTrimPoint& operator=(const KvCurveTrimPoint&) = default;

  /// The curve parameter.
  double Parameter() const { return parameter_; }
  /// Sets the curve parameter.
  void SetParameter(double t) { parameter_ = t; }
  /// The side to be cut away.
  TrimDirection Direction() const { return direction_; }
  /// Sets the side to be cut away (any value is stored).
  void SetDirection(TrimDirection d) { direction_ = d; }

  /// Writes chunk 1000: the parameter (8 bytes), then, when that write
  /// succeeded, the direction (4 bytes). Result: the last write's result;
  /// 2 for a null stream.
  IOResult Save(ISave* save) const;
  /// Reads chunk 1000: the parameter and, when that read succeeded, the
  /// direction; a field is stored only when its read succeeded. Result: 0;
  /// 2 for a chunk of another id (nothing read); the failed read's result;
  /// the stream's result when no chunk opens (nothing closed); 2 for a null
  /// stream (nothing read).
  IOResult Load(ILoad* load);

 private:
  double parameter_ = -9999999.0;
  TrimDirection direction_ = kNoDirection;
};

/// A curve that keeps its whole underlying curve in its wire body and two
/// sorted tables of trim points: start trims (direction 1) and end trims
/// (direction 2). The kept part runs from the last start trim to the first
/// end trim (the whole range's ends where a table is empty); it may be
/// empty or inverted. ParameterRange answers the kept interval, so every
/// curve operation that asks the range works on the kept part; operations
/// given parameters work on the whole curve.
class KvTrimmedCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvTrimmedCurve, KvCurve, KvI::kTypeTrimmedCurve)

 public:
  /// A copy of the curve's wire body, with its trim points when it is a
  /// trimmed curve; both flags 0 whatever the source held.
  explicit KvTrimmedCurve(KvCurve const& curve);
  /// A copy of the wire body, both flags and both tables.
  KvTrimmedCurve(const KvTrimmedCurve& other) = default;
  /// Copies the other's wire body, flags and tables; nothing on
  /// self-assignment. Result: this curve.
  KvTrimmedCurve& operator=(const KvTrimmedCurve& other);
  ~KvTrimmedCurve() override = default;
  /// A new KvTrimmedCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvTrimmedCurve)

  /// Out: the kept interval [start, end] (start may lie at or above end).
  /// Result: 0.
  KvI::errCode ParameterRange(double& start, double& end) const override;

  /// Adds a trim point to the start trims (direction 1) or the end trims
  /// (direction 2), keeping the table sorted. Result: 0; 19 for a parameter
  /// outside the whole curve's range widened by resabs (tested first); 18
  /// for any other direction; nothing is stored unless the result is 0.
  KvI::errCode AddATrimPoint(KvCurveTrimPoint point);
  /// Empties both tables: the whole curve is kept again. Result: 0.
  KvI::errCode RemoveAllTrimPoints();

  /// Out: a new curve holding the kept part, owned by the caller: a
  /// control-vertex curve (type 101) for a space curve. Result: 0 with the
  /// curve; 1 with `out` null for an empty or inverted kept interval, an
  /// invalid curve, a refused cut, or a curve on a surface (whose kind of
  /// sub-curve is not offered yet).
  KvI::errCode GetTheCurveSubSet(KvCurve*& out) const;
  /// Replaces the geometry of `target` by the kept part as a space curve
  /// (also for a curve on a surface). Result: 0; 1 with the target
  /// unchanged for an empty or inverted kept interval, an invalid curve or
  /// a refused cut.
  KvI::errCode GetTheCurveSubSet(KvCVCurve& target) const;
  /// 1 when the curve lies on a surface: its intcurve has a parameter-space
  /// curve on a first surface that is a spline; else 0.
  int IsCOS() const;
  /// Out: for a curve on a surface, a new control-vertex surface over that
  /// surface, its boundary edges tagged. Result: 0; 1 with `out` untouched
  /// for a curve not on a surface; 1 with `out` null when no sheet was made.
  KvI::errCode GenerateTheKvSurface(KvSurface*& out) const;

 private:
  bs3_curve_def* CutKeptPart() const;

  Tab<KvCurveTrimPoint> startTrims_;
  Tab<KvCurveTrimPoint> endTrims_;
};
