// Private: lofting B-spline curves into a surface, shared by the loft and
// the curve net.
#pragma once

#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/entity.h"
#include "kernel/topology.h"

namespace kernel_detail {
/// Curves deleted with the holder unless taken.
struct owned_curves {
  owned_curves() = default;
  owned_curves(const owned_curves&) = delete;
  owned_curves& operator=(const owned_curves&) = delete;
  ~owned_curves();
  /// Takes c over.
  void add(bs3_curve c);
  /// The curves joined end to start in order, taken from the holder;
  /// raises KERNEL_BAD_ARGUMENT when two do not meet.
  bs3_curve joined();
  std::vector<bs3_curve> curves;
};

/// The B-spline of a coedge's edge curve over the edge's range, in the
/// coedge's direction.
bs3_curve coedge_curve(COEDGE const* c);

/// One loft section: its record's coedges' curves joined in order.
bs3_curve section_curve(Loft_Connected_Coedge_List const& record);

/// The surface through the curves (made compatible in place), curve k the
/// u-line at v = params[k]; empty params are filled with chord-length
/// parameters on [0, 1]. Curves all closed (periodic) mark u closed
/// (periodic).
bs3_surface loft_through(std::vector<bs3_curve>& curves, std::vector<double>& params);

/// Chord-length parameters on [0, 1] for curves in order, from the mean
/// distance of points at equal fractions of their ranges.
std::vector<double> chord_params(std::vector<bs3_curve> const& curves);
}  // namespace kernel_detail
