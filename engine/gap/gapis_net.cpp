/*
 * Hands out room for control nets during a subdivision run, and classifies and projects those nets
 * for the view. Opening decides once between the step's fixed arrays and the block chain, and
 * later calls follow that choice. Each root patch rewinds the chain, so nets of the previous root
 * are overwritten.
 */
#include "gap/gapis_net.h"

void gapis_net_store_open(NetStore* store, const PatchTest* patch, const ApproxRecord* approx,
                          const ApproxView* view) {
  *store = {patch, approx, view, false, nullptr, nullptr, 0};
  // A bicubic net has 4 * 4 = 16 points and stays in fixed storage; degrees 4 and 3 give 20 and
  // need the buffer.
  store->buffered = std::uint32_t{patch->degree[0] + 1u} * (patch->degree[1] + 1u) > kFixedNetPoints;
  if (store->buffered) gapis_new_net_buffer(&store->first_block, &store->current_block, &store->fill);
}

void gapis_net_store_restart(NetStore* store) {
  // Only the position is rewound; blocks already chained are reused.
  store->current_block = store->first_block;
  store->fill = 0;
}

void gapis_net_store_close(NetStore* store) {
  if (store->buffered) gapis_free_block_chain(store->first_block);
  store->first_block = store->current_block = nullptr;
}

PatchNet gapis_net_store_take(NetStore* store, StepNets* nets, int slot) {
  PatchNet net{};
  for (int k = 0; k < store->patch->coords; ++k)
    net.coord[k] = store->buffered ? gapis_reserve_net(&store->current_block, &store->fill, store->patch->degree)
                                   : nets->storage[slot][k];
  return net;
}

int gapis_net_view_class(const NetStore* store, const PatchNet& net, int parent_class) {
  // A sub-net lies in the convex hull of its parent's net, so a settled class holds for it too.
  if (parent_class != VC_PARTLY) return parent_class;
  const PatchTest* t = store->patch;
  return geote_points_visibility(store->approx, store->view, net.coord, t->coords, t->degree[0] + 1u,
                                 t->degree[1] + 1u, t->row_stride);
}

void gapis_net_project(NetStore* store, StepNets* nets, std::uint16_t status, int view_class, PatchNet* object,
                       PatchNet* projected) {
  const PatchTest* t = store->patch;
  // On this return `projected` is left as the caller set it.
  if (object->coord[0] == nullptr || !gapis_use_projected_net(store->approx, view_class, status, t->coords)) return;
  *projected = gapis_net_store_take(store, nets, 4);
  gapis_project_patch(projected, object, store->view, t->degree, t->row_stride, t->coords);
  // Must follow the projection, which reads the object net. Only the pointers are cleared.
  if (!gapis_keep_object_net(store->approx, view_class, status, t->coords)) *object = {};
}

PatchNet gapis_net_root_patch(NetStore* store, StepNets* nets, const SurfaceNet& net, std::uint32_t i,
                              std::uint32_t j) {
  std::uint16_t du = net.degrees[0], dv = net.degrees[1];
  // Neighbouring patches share their boundary points: 3 parameters at degree 3 make rows of 7, and
  // patch i = 1 starts at column 3.
  std::uint32_t row_length = (net.counts[0] - 1) * du + 1;
  PatchNet source{};
  for (int k = 0; k < store->patch->coords; ++k)
    source.coord[k] = const_cast<double*>(net.coords[k]) + std::size_t{j} * dv * row_length + i * du;
  gapis_net_store_restart(store);
  PatchNet patch = gapis_net_store_take(store, nets, 0);
  gapis_copy_patch(&patch, &source, store->patch->degree, row_length, store->patch->coords);
  return patch;
}
