// Host SDK: views, materials and texture mappers.
//
// Job threads call Mtl and UVWMapper; their queries are const and
// reentrant.
//
// Names the library calls: View, Mtl, UVWMapper, UVWMapper::MapPoint,
// UVWMapper::TileFlip.
// Names of this layer: every member of View and Mtl, and UVWMapper's
// placement, tile, offset and flip.
#pragma once

#include "host/geom.h"

class ShadeContext;

/// Bit of View::flags: displacement wanted.
inline constexpr int VIEW_DISPLACEMENT = 1;

/// A render view.
class View {
 public:
  virtual ~View() = default;
  /// Nonzero asks to abort the running request (any thread).
  virtual int abort_requested() const { return 0; }

  int projection_type = 0;       ///< 0 perspective, 1 parallel
  float field_of_view = 0.7854f; ///< radians
  float aspect = 1.0f;           ///< pixel aspect
  float screen_width = 640.0f;   ///< screen size x (the camera truncates it)
  float screen_height = 480.0f;  ///< screen size y
  Matrix3 matrix;                ///< world to view
  int flags = VIEW_DISPLACEMENT; ///< bit 0: displacement wanted
};

/// Requirement flag of a material: it displaces.
inline constexpr unsigned MTLREQ_DISPLACEMENT = 0x100000;

/// A host material.
class Mtl {
 public:
  virtual ~Mtl() = default;
  /// Requirement flags of sub-material i: none here.
  virtual unsigned requirements(int subMaterial) const;
  /// Number of sub-materials: 0 here.
  virtual int sub_material_count() const;
  /// The displacement at the context's point: 0 here.
  virtual float displacement(ShadeContext& context) const;
};

/// A texture mapping: uvw = p x placement, then per axis uvw x tile + offset,
/// negated when flipped.
class UVWMapper {
 public:
  Matrix3 placement;
  float tile[3] = {1.0f, 1.0f, 1.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};
  int flip[3] = {0, 0, 0};

  /// The uvw of point p (normal: not used by this mapping); out (when given):
  /// 1 when the result holds a NaN, else 0.
  Point3 MapPoint(const Point3& p, const Point3& normal, int* nanFlag = nullptr) const;
  /// uvw tiled, offset and flipped.
  Point3 TileFlip(const Point3& uvw) const;
};
