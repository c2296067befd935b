// KvControlVertex: a control point with its rational weight, the unit of the
// control nets exchanged with the host.
#pragma once

#include "kvobject.h"
#include "pzge/point3d.h"

class KvControlVertex : public KvObject {
  KV_TYPE_MEMBERS(KvControlVertex, KvObject, KvI::kTypeControlVertex)
  KV_FIRST_COPY_MEMBER(KvControlVertex)

 public:
  /// The vertex (0, 0, 0) with weight 0.
  KvControlVertex() = default;
  /// The vertex (x, y, z) with weight w (kept as given, never normalised).
  KvControlVertex(double x, double y, double z, double w) : x_(x), y_(y), z_(z), weight_(w) {}
  KvControlVertex(const KvControlVertex&) = default;
  KvControlVertex& operator=(const KvControlVertex&) = default;

  /// Out: the three coordinates.
  void Point(double& x, double& y, double& z) const {
    x = x_;
    y = y_;
    z = z_;
  }
  /// The position.
  PzGePoint3d Point() const { return {x_, y_, z_}; }
  /// The weight.
  double Weight() const { return weight_; }
  /// Sets the position. Result: 0.
  KvI::errCode SetPoint(PzGePoint3d const& p) { return SetPoint(p.x, p.y, p.z); }
  /// Sets the position. Result: 0.
  KvI::errCode SetPoint(double x, double y, double z) {
    x_ = x;
    y_ = y;
    z_ = z;
    return KvI::kSuccess;
  }
  /// Sets the weight (any value). Result: 0.
  KvI::errCode SetWeight(double w) {
    weight_ = w;
    return KvI::kSuccess;
  }

 private:
  double x_ = 0.0, y_ = 0.0, z_ = 0.0;
  double weight_ = 0.0;
};
