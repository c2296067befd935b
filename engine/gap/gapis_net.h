// Storage of the control nets of one subdivision run, shared by the tree
// and grid styles: nets of at most 16 control points live in the frame of
// each recursion step, larger ones in the chained net buffer, which restarts
// at its first block for every root patch.
#pragma once

#include "gap/gapis.h"

/// Control points a fixed-storage net holds.
inline constexpr std::uint32_t kFixedNetPoints = 16;

/// Fixed nets of one recursion step: two halves, two quarters, a projection.
struct StepNets {
  double storage[5][4][kFixedNetPoints];
};

/// The net storage of one run.
struct NetStore {
  const PatchTest* patch;
  const ApproxRecord* approx;
  const ApproxView* view;
  bool buffered;  ///< (du + 1)(dv + 1) > kFixedNetPoints
  double* first_block;
  double* current_block;
  std::uint32_t fill;
};

/// Opens the buffer when the patch's nets need it.
void gapis_net_store_open(NetStore* store, const PatchTest* patch, const ApproxRecord* approx,
                          const ApproxView* view);

/// Restarts the buffer for a new root patch.
void gapis_net_store_restart(NetStore* store);

/// Frees the buffer.
void gapis_net_store_close(NetStore* store);

/// Storage for one net: slot `slot` of `nets`, or room in the buffer.
PatchNet gapis_net_store_take(NetStore* store, StepNets* nets, int slot);

/// The view class of `net` when its parent's class is partly visible, else
/// the parent's class.
int gapis_net_view_class(const NetStore* store, const PatchNet& net, int parent_class);

/// Projects the object net into fresh storage when the tests may use it,
/// and drops the object net when no test needs it any more.
void gapis_net_project(NetStore* store, StepNets* nets, std::uint16_t status, int view_class, PatchNet* object,
                       PatchNet* projected);

/// Restarts the storage and copies patch (i, j) of the surface `net` into
/// it, compact with row stride du + 1.
PatchNet gapis_net_root_patch(NetStore* store, StepNets* nets, const SurfaceNet& net, std::uint32_t i,
                              std::uint32_t j);
