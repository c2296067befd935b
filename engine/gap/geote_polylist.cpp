/*
 * Bookkeeping for a polygon's triangle list, for three arrays kept as long as a reference array,
 * and for the table of triangles around each vertex; the functions share no state and work only on
 * what the caller passes.
 */
#include "gap/geote.h"
#include "runtime/msg.h"

int geote_add_polygon_triangle(VarArray* list, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  geozt_vararray_reserve(list, 1);
  if (list->num >= list->size) {  // the array reported why it could not grow
    zt_nwarning(14, "polygon list too large; triangles will be lost");
    return 0;
  }
  *geozt_vararray_at<PolyTriangle>(list, list->num++) = {{a, b, c}, d};
  return 1;
}

void geote_match_array_counts(const VarArray* reference, VarArray* arrays) {
  if (arrays[0].num >= reference->num) return;
  for (int i = 0; i < 3; ++i) {
    VarArray* array = &arrays[i];
    if (array->num >= reference->num) continue;
    geozt_vararray_reserve(array, reference->num - array->num);
    array->num = reference->num;
  }
}

void geote_add_vertex_triangle_refs(std::uint32_t triangle, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                    const std::uint32_t* index_table, std::uint32_t stride,
                                    std::uint32_t* const* tables, std::uint16_t* counts) {
  const std::uint32_t corners[3] = {a, b, c};
  for (std::uint32_t corner : corners) {
    std::uint32_t vertex = index_table[std::size_t{corner} * stride];
    // Triangles beyond kIncidentTriangles for a vertex are dropped, since the count also picks the
    // table: at count 2 the triangle goes to tables[2][vertex] and the count becomes 3.
    if (counts[vertex] >= kIncidentTriangles) continue;
    tables[counts[vertex]++][vertex] = triangle;
  }
}
