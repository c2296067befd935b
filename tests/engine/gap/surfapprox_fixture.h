// Hand-made surfaces of the surface approximation tests.
#pragma once

#include <vector>

#include "gap/geote.h"
#include "scene/scngeom.h"

// A polynomial surface in segment-wise Bezier form: its parameters, then x,
// y, z of a row-major control net whose rows run along u.
struct HandSurface {
  SceneSurface surface{};
  std::vector<double> scalars;

  HandSurface(std::vector<double> u, std::vector<double> v, int du, int dv) {
    surface.u_params = static_cast<std::int32_t>(u.size());
    surface.v_params = static_cast<std::int32_t>(v.size());
    surface.u_degree = static_cast<std::int16_t>(du);
    surface.v_degree = static_cast<std::int16_t>(dv);
    surface.ctl_dim = 3;
    int columns = (surface.u_params - 1) * du + 1, rows = (surface.v_params - 1) * dv + 1;
    surface.ctl_points = columns * rows;
    scalars = u;
    scalars.insert(scalars.end(), v.begin(), v.end());
    // A flat, evenly spaced net, x = u and y = v on integer parameters: no
    // kinks anywhere.
    std::vector<double> x, y, z;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        x.push_back(static_cast<double>(c) / du);
        y.push_back(static_cast<double>(r) / dv);
        z.push_back(0.0);
      }
    for (auto* a : {&x, &y, &z}) scalars.insert(scalars.end(), a->begin(), a->end());
  }
  // Lifts control column `c` and beyond by a slope, so the net kinks there.
  void kink_u_at_column(int c) {
    int columns = (surface.u_params - 1) * surface.u_degree + 1;
    double* z = scalars.data() + surface.u_params + surface.v_params + 2 * surface.ctl_points;
    for (int k = 0; k < surface.ctl_points; ++k)
      if (k % columns > c) z[k] = (k % columns - c) * 1.0;
  }
};


/// The values of a grid-line list.
inline std::vector<double> line_values(const VarArray& lines) {
  std::vector<double> out;
  for (std::uint32_t i = 0; i < lines.num; ++i) out.push_back(geozt_vararray_at<GridLine>(&lines, i)->value);
  return out;
}
