// Test support: a refined mesh of a displaced region built by hand, its
// edges shared by the triangles that run them (the second side running an
// edge from start to end, as the displacement subdivision leaves them).
#pragma once

#include <map>
#include <utility>

#include "gap/gapdi.h"

class RefinedMeshBuilder {
 public:
  explicit RefinedMeshBuilder(DisplacePatchMesh* mesh) : mesh_(mesh) {}

  /// A mesh vertex over `v`.
  DisplaceMeshVertex* vertex(LoopVertex* v) {
    auto* m = static_cast<DisplaceMeshVertex*>(take(&mesh_->vertices));
    *m = {};
    m->vertex = v;
    return m;
  }
  /// The triangle a, b, c, sharing the edges its neighbours run the other way.
  DisplaceMeshTriangle* triangle(DisplaceMeshVertex* a, DisplaceMeshVertex* b, DisplaceMeshVertex* c) {
    auto* t = static_cast<DisplaceMeshTriangle*>(take(&mesh_->triangles));
    *t = {{edge(a, b, t), edge(b, c, t), edge(c, a, t)}, 0, 0};
    return t;
  }
  /// Starts over on an emptied mesh.
  void clear() { edges_.clear(); }

 private:
  static void* take(BlockPool* pool) {
    geozt_pool_reserve(pool, 1);
    void* slot = geozt_pool_next_slot(pool);
    geozt_pool_commit(pool);
    return slot;
  }
  DisplaceMeshEdge* edge(DisplaceMeshVertex* a, DisplaceMeshVertex* b, DisplaceMeshTriangle* t) {
    auto found = edges_.find({b, a});
    if (found != edges_.end()) {
      found->second->first_side = t;
      return found->second;
    }
    auto* e = static_cast<DisplaceMeshEdge*>(take(&mesh_->edges));
    *e = {a, b, nullptr, t, nullptr, nullptr};
    edges_[{a, b}] = e;
    return e;
  }

  DisplacePatchMesh* mesh_;
  std::map<std::pair<DisplaceMeshVertex*, DisplaceMeshVertex*>, DisplaceMeshEdge*> edges_;
};
