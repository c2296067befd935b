// KvCircle and KvEllipse: curves made from a circular or elliptical arc of
// the host geometry library. The wire body holds the arc's exact rational
// B-spline; the arc itself is kept beside it for the object's owner.
#pragma once

#include <memory>

#include "kvcurve.h"
#include "pzge/arcs.h"

/// The part shared by the two arc curves: the owned arc (never null), its
/// B-spline built into the wire body, copying and transformation. The arc
/// follows TransformBy only; every other edit of the wire body leaves it
/// describing the shape as constructed.
template <class Arc>
class KvArcCurve : public KvCurve {
 public:
  /// The arc the curve was made from (moved by TransformBy).
  Arc const& GetArc() const { return *arc_; }

  /// Transforms the wire body (KvCurve::TransformBy), then the arc.
  /// Result: 0, whatever the wire body's transformation returned.
  KvI::errCode TransformBy(PzGeMatrix3d const& matrix) override;

 protected:
  /// No wire body, both flags 0, an empty arc.
  KvArcCurve() : arc_(std::make_unique<Arc>()) {}
  /// Keeps the arc and builds its NURB form into the wire body: both flags
  /// 1 (and a closed, periodic kernel curve) for a full turn or ends that
  /// meet with one tangent; no body when the kernel refused the form.
  explicit KvArcCurve(Arc const& arc);
  /// A copy of the wire body and flags, with an arc of its own.
  KvArcCurve(const KvArcCurve& other) : KvCurve(other), arc_(std::make_unique<Arc>(*other.arc_)) {}
  /// Copies the wire body and flags and replaces the arc by a copy of the
  /// other's; nothing on self-assignment.
  KvArcCurve& operator=(const KvArcCurve& other);
  ~KvArcCurve() override = default;

 private:
  std::unique_ptr<Arc> arc_;
};

/// A circle or circular arc (type 103).
class KvCircle : public KvArcCurve<PzGeCircArc3d> {
  KV_TYPE_MEMBERS(KvCircle, KvCurve, KvI::kTypeCircle)

 public:
  /// No wire body (invalid), an empty arc; what KvI::Factory(103) makes.
  KvCircle() = default;
  /// The arc about center in the plane of `normal`, its angles (radians)
  /// measured from refVector; the values go to the arc unchanged.
  KvCircle(PzGePoint3d const& center, PzGeVector3d const& normal, PzGeVector3d const& refVector, double radius,
           double startAngle, double endAngle);
  KvCircle(const KvCircle& other) = default;
  KvCircle& operator=(const KvCircle& other) = default;
  ~KvCircle() override = default;
  /// A new KvCircle with its own arc, owned by the caller.
  KV_COPY_MEMBER(KvCircle)
};

/// An ellipse or elliptical arc (type 110; the factory makes none).
class KvEllipse : public KvArcCurve<PzGeEllipArc3d> {
  KV_TYPE_MEMBERS(KvEllipse, KvCurve, KvI::kTypeEllipse)

 public:
  /// The arc about center with the given axes and radii, its angles
  /// (radians) measured from the major axis; the values go to the arc
  /// unchanged.
  KvEllipse(PzGePoint3d const& center, PzGeVector3d const& majorAxis, PzGeVector3d const& minorAxis, double majorRadius,
            double minorRadius, double startAngle, double endAngle);
  KvEllipse(const KvEllipse& other) = default;
  KvEllipse& operator=(const KvEllipse& other) = default;
  ~KvEllipse() override = default;
  /// A new KvEllipse with its own arc, owned by the caller.
  KV_COPY_MEMBER(KvEllipse)
};
