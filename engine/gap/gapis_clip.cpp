/*
 * Cuts the u and v line lists of a grid down to a parameter range, each list on its own. In a list
 * that has lines, one is kept or made just outside each end, so the border cells still enclose the
 * range. Entries are shifted in place, and room for the two possible new lines is reserved before
 * any is written.
 */
#include "gap/gapis.h"

namespace {
GridLine* line_at(VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i); }

void insert_front(VarArray* lines, double value) {
  for (std::uint32_t k = lines->num; k > 0; --k) *line_at(lines, k) = *line_at(lines, k - 1);
  *line_at(lines, 0) = {value, 0};
  ++lines->num;
}

void remove_front(VarArray* lines, std::uint32_t n) {
  for (std::uint32_t k = n; k < lines->num; ++k) *line_at(lines, k - n) = *line_at(lines, k);
  lines->num -= n;
}

// Keeps one line below `lo` and one above `hi`, no more.
void clip_direction(VarArray* lines, double lo, double hi) {
  geozt_vararray_reserve(lines, 2);
  if (lines->num == 0) {
    *line_at(lines, 0) = {lo - 1.0, 0};
    lines->num = 1;
    return;
  }
  std::uint32_t k0 = 0;
  while (k0 < lines->num && line_at(lines, k0)->value < lo) ++k0;
  if (k0 == 0) insert_front(lines, lo - 1.0);
  else if (k0 >= 2) remove_front(lines, k0 - 1);
  std::uint32_t last = lines->num - 1;
  std::uint32_t j = last;
  while (j > 0 && line_at(lines, j)->value > hi) --j;
  if (j == last) *line_at(lines, lines->num++) = {hi + 1.0, 0};
  else lines->num = j + 2;
  line_at(lines, lines->num - 1)->discontinuity = 0;
}
}  // namespace

void gapis_clip_lines_to_range(CellGrid* grid, const ParamRange* range) {
  clip_direction(&grid->u_lines, range->u_min, range->u_max);
  clip_direction(&grid->v_lines, range->v_min, range->v_max);
}
