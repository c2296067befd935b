/*
 * Supplies neutral material defaults, and maps a point by a placement transform or by per-axis
 * scale, shift and mirror.
 */
#include "host/render.h"

#include <cmath>

unsigned Mtl::requirements(int) const { return 0; }
int Mtl::sub_material_count() const { return 0; }
float Mtl::displacement(ShadeContext&) const { return 0.0f; }

Point3 UVWMapper::MapPoint(const Point3& p, const Point3&, int* nanFlag) const {
  const Point3 uvw = p * placement;
  if (nanFlag) *nanFlag = std::isnan(uvw.x) || std::isnan(uvw.y) || std::isnan(uvw.z) ? 1 : 0;
  return uvw;
}

Point3 UVWMapper::TileFlip(const Point3& uvw) const {
  Point3 out;
  for (int i = 0; i < 3; ++i) {
    const float v = uvw[i] * tile[i] + offset[i];
    // The flip negates the offset too: 0.5 with tile 2 and offset 0.25 gives -1.25.
    out[i] = flip[i] ? -v : v;
  }
  return out;
}
