// KvBlendCurve: the cubic Hermite bridge from an end of one curve to an end
// of another, leaving and arriving along their tangents with a tension each.
#pragma once

#include "kvcurve.h"

/// A cubic blend over [0, 1] (type 107): parameter 0 on the first curve's
/// chosen end, 1 on the second's. It leaves the first curve pointing away
/// from it and arrives at the second pointing into it; each end derivative
/// is the unit tangent times its tension times the chord between the ends.
/// The inputs are only read, and not kept. A trimmed input is blended from
/// its kept part's ends.
class KvBlendCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvBlendCurve, KvCurve, KvI::kTypeBlendCurve)

 public:
  /// No wire body (invalid); what KvI::Factory(107) makes.
  KvBlendCurve() = default;
  /// The blend between the end of `first` nearer to nearFirst and the end
  /// of `second` nearer to nearSecond (the range end on a tie). No body
  /// for a null or invalid input.
  KvBlendCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond, double tension1,
               double tension2);
  /// The blend between the ends named by end1 and end2 (type 1 the start,
  /// any other type the end). No body for a null or invalid input.
  KvBlendCurve(KvCurve const* first, KvCurve const* second, KvCurveEndId const& end1, KvCurveEndId const& end2,
               double tension1, double tension2);
  KvBlendCurve(const KvBlendCurve& other) = default;
  KvBlendCurve& operator=(const KvBlendCurve& other) = default;
  ~KvBlendCurve() override = default;
  /// A new KvBlendCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvBlendCurve)

 private:
  void Build(KvCurve const* first, KvCurve const* second, bool firstAtStart, bool secondAtStart, double tension1,
             double tension2);
};
