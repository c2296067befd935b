// KvCurveEndId: names one end of a curve.
#pragma once

#include "host/storage.h"
#include "kvobject.h"

class KvCurveEndId : public KvObject {
  KV_TYPE_MEMBERS(KvCurveEndId, KvObject, KvI::kTypeCurveEndId)
  KV_FIRST_COPY_MEMBER(KvCurveEndId)

 public:
  /// Which end: 0 none (not set, or outside the curve), 1 start, 2 end.
  /// Any other value is stored and kept as given.
  enum EndType : int { kNoEnd = 0, kStart = 1, kEnd = 2 };

  /// End type 0.
  KvCurveEndId() = default;
  KvCurveEndId(const KvCurveEndId&) = default;
  KvCurveEndId& operator=(const KvCurveEndId&) = default;

  /// The end type.
  EndType CurveEndType() const { return endType_; }
  /// Stores t, whatever its value.
  void SetCurveEndType(EndType t) { endType_ = t; }

  /// Writes chunk 1000 holding the end type (4 bytes). Result: the write's;
  /// 2 for a null stream.
  IOResult Save(ISave* save) const;
  /// Reads chunk 1000. Result: 0; 2 for a chunk of another id or a short
  /// read or a null stream (the end type unchanged); the stream's result
  /// when no chunk opens.
  IOResult Load(ILoad* load);

 private:
  EndType endType_ = kNoEnd;
};
