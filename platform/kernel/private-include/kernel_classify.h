// Private: a face's loops as closed (u, v) polygons that remember the
// PCURVE parameter of each sample, so that crossings found on the polygon
// can be refined on the curves themselves.
#pragma once

#include <vector>

#include "kernel/topology.h"
#include "kernel/values.h"

class pcurve;

namespace kernel_detail {
/// One vertex of a loop polygon: the point, and the pcurve and parameter it
/// was sampled at (null for a point added to close a gap).
struct loop_sample {
  par_pos uv;
  pcurve const* curve = nullptr;
  double t = 0.0;
};

/// The loop as a closed polygon in its coedges' order, each coedge sampled
/// from its start to its end; a last sample without a curve repeats the
/// first and closes it. Gaps between coedges are closed along the surface's box
/// side (a collapsed side, or an open loop on a bounded box).
std::vector<loop_sample> loop_polygon(LOOP const* loop);

/// uv brought into the surface's range in its periodic directions.
par_pos into_range(surface const& s, par_pos const& uv);

/// +1 when the face's normal is Su × Sv, −1 when it is the opposite.
double normal_sign(FACE const* face);

/// The point where the segment a–b of a polygon meets the line where
/// coordinate `axis` (0 u, 1 v) equals value, refined on the pcurve when
/// both samples lie on one; a and b lie on opposite sides of the line.
par_pos crossing(loop_sample const& a, loop_sample const& b, int axis, double value);
}  // namespace kernel_detail
