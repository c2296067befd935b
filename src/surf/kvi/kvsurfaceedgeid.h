// KvSurfaceEdgeId and KvDirectionFlag: the two small values that name a
// boundary of a surface's parameter range and the orientation a two-surface
// blend gives a surface.
#pragma once

#include "host/storage.h"
#include "kvobject.h"

/// Names one of the four boundaries of a surface's parameter range.
class KvSurfaceEdgeId : public KvObject {
  KV_TYPE_MEMBERS(KvSurfaceEdgeId, KvObject, KvI::kTypeSurfaceEdgeId)
  KV_FIRST_COPY_MEMBER(KvSurfaceEdgeId)

 public:
  /// The boundary: 0 none, 1 u-min, 2 u-max, 3 v-min, 4 v-max; 5 is passed
  /// on as a coedge carries it. Any other value is stored as given.
  enum EdgeType : int { kNoEdge = 0, kUMin = 1, kUMax = 2, kVMin = 3, kVMax = 4, kOther = 5 };

  /// Edge type 0.
  KvSurfaceEdgeId() = default;
  KvSurfaceEdgeId(const KvSurfaceEdgeId&) = default;
  KvSurfaceEdgeId& operator=(const KvSurfaceEdgeId&) = default;

  /// The edge type.
  EdgeType SurfaceEdgeType() const { return edgeType_; }
  /// Stores t, whatever its value.
  void SetSurfaceEdgeType(EdgeType t) { edgeType_ = t; }

  /// Writes chunk 1000 holding the edge type (4 bytes). Result: the
  /// write's; 2 for a null stream.
  IOResult Save(ISave* save) const;
  /// Reads chunk 1000. Result: 0; 2 for a chunk of another id, a short read
  /// or a null stream (the edge type unchanged); the stream's result when no
  /// chunk opens.
  IOResult Load(ILoad* load);

 private:
  EdgeType edgeType_ = kNoEdge;
};

/// How a two-surface blend orients a surface's control-vertex copy.
class KvDirectionFlag : public KvObject {
  KV_TYPE_MEMBERS(KvDirectionFlag, KvObject, KvI::kTypeDirectionFlag)
  KV_FIRST_COPY_MEMBER(KvDirectionFlag)

 public:
  /// 0 undecided (the blend decides and writes its choice back), 1 the v
  /// direction is reversed, 2 the copy is kept. Any other value is stored.
  enum Direction : int { kUndecided = 0, kReverseV = 1, kKeep = 2 };

  /// Direction 0.
  KvDirectionFlag() = default;
  KvDirectionFlag(const KvDirectionFlag&) = default;
  KvDirectionFlag& operator=(const KvDirectionFlag&) = default;

  /// The direction.
  Direction DirectionValue() const { return direction_; }
  /// Stores d, whatever its value.
  void SetDirectionValue(Direction d) { direction_ = d; }

  /// Writes chunk 1000 holding the direction (4 bytes). Result: the
  /// write's; 2 for a null stream.
  IOResult Save(ISave* save) const;
  /// Reads chunk 1000, as KvSurfaceEdgeId::Load does.
  IOResult Load(ILoad* load);

 private:
  Direction direction_ = kUndecided;
};
