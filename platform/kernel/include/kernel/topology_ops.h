// Kernel stand-in: where a parameter point lies on a face, and which way a
// face's loops run. Both read the loops' PCURVEs as topology.h lays them
// out (offsets, coedge senses and PCURVE indices applied).
#pragma once

#include "kernel/topology.h"
#include "kernel/values.h"

/// Where a (u, v) point lies against a face's loops.
enum class face_point_class { inside, outside, boundary };

/// Classifies uv against face's loops: boundary within resabs (in (u, v))
/// of a loop, else inside or outside; a face without loops holds its whole
/// surface range. A periodic direction brings uv into the range first; a
/// loop left open at a collapsed side or at the edge of the surface's box
/// is closed along that side.
face_point_class classify_face_point(FACE const* face, par_pos const& uv);

/// The signed (u, v) area of loop, closed as classify_face_point closes it,
/// about its face's normal: positive for a loop running counter-clockwise
/// about the normal (an outer loop), negative for a hole. 0 for a loop
/// without a face or without coedges.
double loop_signed_area(LOOP const* loop);
