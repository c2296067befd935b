// Test support of the road tests: the small helpers their scenes are made
// with through the scene calls.
#pragma once

#include <string>
#include <vector>

#include "runtime/mem.h"
#include "scene/apivertex.h"
#include "scene/zt_api.h"

/// A heap copy of `text`, as the scene calls take their names over.
inline char* S(const std::string& text) { return zt_mem_int_strdup(__FILE__, __LINE__, text.c_str()); }

/// A list of doubles (type 2) holding `values`.
inline ztDlist* doubles(const std::vector<double>& values) {
  ztDlist* list = zt_api_dlist_create(2);
  for (double v : values) zt_api_dlist_add(list, &v);
  return list;
}

/// A vertex of the open group at (x, y, z). Result: its index.
inline int vertex(double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  zt_api_geovector_xyz_add(xyz);
  zt_api_vertex_add(static_cast<int>(api_vertex_state().vector_count) - 1);
  return static_cast<int>(api_vertex_state().vertex_count) - 1;
}
