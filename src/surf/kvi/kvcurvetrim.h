// Trim points: a place on a curve with the side of the curve to be cut away
// there. The trimmed curve that keeps the part between its trim points joins
// this family.
#pragma once

#include "host/storage.h"
#include "kvobject.h"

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
