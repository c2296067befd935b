// Kernel stand-in: pick rays and the list of entities they hit.
#pragma once

#include "kernel/entity.h"
#include "kernel/values.h"

/// A half-line from root_point along direction with a pick radius: an
/// entity is hit where it comes within radius of the line.
class ray {
 public:
  /// The ray at root along dir with the given radius; hits_wanted 0 asks
  /// for every hit.
  ray(position const& root, unit_vector const& dir, double radius, int hits_wanted = 0)
      : root_point(root), direction(dir), radius(radius), hits_wanted(hits_wanted) {}
  position root_point;    ///< where the half-line starts
  unit_vector direction;  ///< its direction
  double radius;          ///< the pick radius, writable between tests
  int hits_wanted;        ///< hits wanted, 0 for all
};

/// One entry of a hit list: the entity hit (an EDGE, VERTEX or, with the
/// sheet entities, a FACE) and the ray parameter (>= 0) of the hit.
class hit {
 public:
  /// A hit on entity at ray parameter ray_param, not yet linked.
  hit(ENTITY* entity, double ray_param) : entity_(entity), param_(ray_param) {}
  hit(const hit&) = delete;
  hit& operator=(const hit&) = delete;
  /// The next hit, farther along the ray; null at the end.
  hit* next() const { return next_; }
  /// The entity hit and the ray parameter of the hit.
  ENTITY* entity_hit() const { return entity_; }
  double ray_param() const { return param_; }
  /// Links next after this hit.
  void set_next(hit* next) { next_ = next; }

 private:
  ENTITY* entity_;
  double param_;
  hit* next_ = nullptr;
};

/// Frees every hit of the list that starts at h (null is ok).
void delete_hit_list(hit* h);

/// The hits of r on edge e, sorted by ray parameter: the edge where its
/// closest approach to the ray is within the radius (at that ray
/// parameter), and each vertex within the radius. Null when nothing is
/// hit (also for an edge without a bounded curve). The caller frees the list with delete_hit_list.
hit* raytest_edge(ray const& r, EDGE* e);

/// The hits of r on body, sorted by ray parameter (>= 0): each face where
/// the line meets its surface inside (or on) its loops, each edge whose
/// closest approach is within the radius and each vertex within it; cut
/// to hits_wanted (0 for all). Null when nothing is hit. The caller frees
/// the list with delete_hit_list.
hit* raytest_body(ray const& r, BODY* body);
