// Host SDK: tessellation settings.
//
// Names the library calls: TessApprox, its default constructor and
// operator=.
// Names of this layer: the members (in the order the bridge reads them) and
// their defaults.
#pragma once

#include "host/heap.h"

/// How finely something is to be tessellated.
class TessApprox : public VoxHeapOperators {
 public:
  int type = 1;                  ///< tessellation type 0..6
  int style = 0;                 ///< subdivision style: 0 tree, 1 grid, 2 Delaunay
  int view_dependent = 0;        ///< nonzero: view-dependent approximation
  float merge_distance = 0.0f;   ///< distance at which object groups merge
  int u_steps = 2;               ///< parametric and regular subdivisions in u
  int v_steps = 2;               ///< ... in v
  float angle = 20.0f;           ///< angle criterion (degrees)
  float distance = 0.5f;         ///< distance criterion
  float edge_length = 10.0f;     ///< edge-length criterion
  int min_subdivision = 0;       ///< minimum subdivision level
  int max_subdivision = 5;       ///< maximum subdivision level
  int max_triangles = 20000;     ///< Delaunay triangle limit
};
