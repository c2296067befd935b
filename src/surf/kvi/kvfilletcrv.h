// KvFilletCurve and KvChamferCurve: the round and the straight corner
// between two coplanar curves, with the trim points where each meets its
// input curve.
#pragma once

#include "kvcurve.h"

/// The fillet arc of a radius tangent to two coplanar curves (type 105).
/// The inputs are never changed: the search works on copies flattened
/// together onto their common plane. pick1 and pick2 give the start
/// parameters of the contact search and the side of each curve that must
/// be cut away (0: no demand); trim1 and trim2 receive the contact
/// parameters and the sides to cut away. At most ten tries are made, each
/// from start values moved a tenth of the range towards the demanded
/// side. When no try is accepted the curve has no wire body (invalid) and
/// the trim points keep their parameters (a direction of 0 may have been
/// filled in).
class KvFilletCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvFilletCurve, KvCurve, KvI::kTypeFilletCurve)

 public:
  /// No wire body (invalid); what KvI::Factory(105) makes.
  KvFilletCurve() = default;
  /// The fillet of the given radius; no body for a null or invalid input,
  /// curves that are not coplanar, or no accepted try.
  KvFilletCurve(KvCurve const* first, KvCurve const* second, KvCurveTrimPoint const& pick1,
                KvCurveTrimPoint const& pick2, KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, double radius);
  KvFilletCurve(const KvFilletCurve& other) = default;
  KvFilletCurve& operator=(const KvFilletCurve& other) = default;
  ~KvFilletCurve() override = default;
  /// A new KvFilletCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvFilletCurve)
};

/// The straight segment between the two points where the fillet with the
/// offsets distance2 from the first curve and distance1 from the second
/// touches them (type 106), so that distance1 is measured along the first
/// curve from the corner. Picks, trims and tries as for KvFilletCurve.
class KvChamferCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvChamferCurve, KvCurve, KvI::kTypeChamferCurve)

 public:
  /// No wire body (invalid); what KvI::Factory(106) makes.
  KvChamferCurve() = default;
  /// The chamfer; no body for a null or invalid input, curves that are not
  /// coplanar, or no accepted try.
  KvChamferCurve(KvCurve const* first, KvCurve const* second, KvCurveTrimPoint const& pick1,
                 KvCurveTrimPoint const& pick2, KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, double distance1,
                 double distance2);
  KvChamferCurve(const KvChamferCurve& other) = default;
  KvChamferCurve& operator=(const KvChamferCurve& other) = default;
  ~KvChamferCurve() override = default;
  /// A new KvChamferCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvChamferCurve)
};
