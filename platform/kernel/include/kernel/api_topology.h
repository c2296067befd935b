// Kernel stand-in: the API functions on wire bodies and entities, and the
// intersection of edges. Every function returns an outcome and never
// throws a kernel error; outputs are cleared first and set only on success.
#pragma once

#include "kernel/api.h"
#include "kernel/entity.h"
#include "kernel/intersect.h"
#include "kernel/topology.h"
#include "kernel/values.h"

class WCS;

/// A new free edge on an intcurve holding a copy of c (the caller still
/// owns c), with a vertex at each end, one shared vertex when the ends
/// coincide within resabs; its range is c's. A null or degenerate curve
/// fails with edge null.
outcome api_mk_ed_bs3_curve(bs3_curve c, EDGE*& edge);

/// A new wire body over the n edges (taken over), one forward coedge per
/// edge in the given order linked by next() and previous(), the first on
/// edges[0]. The chain closes when the last edge ends at the first edge's
/// start vertex (edges without vertices leave it open). Fails, taking
/// nothing, on a null, repeated or used edge.
outcome api_make_ewire(int n, EDGE* edges[], BODY*& body);

/// body = a new sheet body of one FORWARD face (REVERSED over a reversed
/// spline) on a copy of sp, with one counter-clockwise loop of coedges in
/// this order: v = v0 (u rising), u = u1 (v rising), v = v1 (u falling),
/// u = u0 (v falling). A side collapsed to a pole gets no coedge; its
/// neighbours share the vertex at the pole. Open sides have their own
/// edges, running with rising parameter (the first two coedges FORWARD,
/// the others REVERSED). A seam in v is one edge on v = v0 shared by the
/// first coedge (FORWARD) and the third (REVERSED, its PCURVE on v = v1); a
/// seam in u is one edge along u = u0 with v falling, over [−v1, −v0],
/// shared by the fourth coedge (FORWARD) and the second (REVERSED, its
/// PCURVE on u = u1); seam coedges are partners. PCURVEs are degree-1
/// lines of index +1 on their sides, parametrised like their edges; edge
/// curves are intcurves over the exact iso-curves with the spline and the
/// PCURVE line of the edge's first coedge; one vertex per distinct corner.
/// A null sp or B-spline fails with body null.
outcome api_make_spline(spline const& sp, BODY*& body);

/// out = a new free deep copy of edge in: its curve (with surface and
/// parameter-space curve) and vertices, no coedge and no attributes.
outcome api_edge(EDGE* in, EDGE*& out);

/// out = an independent deep copy of body in with the same entity order;
/// attributes whose copy action is 2 are copied.
outcome api_copy_body(BODY* in, BODY*& out);

/// Applies t in place to all geometry below e (a body, a lump, an edge,
/// ...); no transform is stored and attributes are kept. A transform that
/// would make a point not finite fails with KERNEL_BAD_ARGUMENT, changing
/// nothing.
outcome api_apply_transf(ENTITY* e, transf const& t);

/// Append to list, in walk order (faces in shell order, loops in chain
/// order, coedges from each wire's or loop's first along next(), edges in
/// first-seen order), the entities of that kind below e (e itself when it
/// is one).
outcome api_get_faces(ENTITY* e, ENTITY_LIST& list);
outcome api_get_loops(ENTITY* e, ENTITY_LIST& list);
outcome api_get_coedges(ENTITY* e, ENTITY_LIST& list);
outcome api_get_edges(ENTITY* e, ENTITY_LIST& list);

/// owner = the top-level owner of e (a body for an entity in one), or e
/// itself when it is free.
outcome api_get_owner(ENTITY* e, ENTITY*& owner);

/// The box holding the geometry of the listed entities (points and the
/// edges' curves over their ranges), in model coordinates (wcs must be
/// null). Fails on an empty list or one without bounded geometry.
outcome api_get_entity_box(ENTITY_LIST const& list, WCS* wcs, position& min_pt, position& max_pt);

/// ints = the intersections of the curves of e1 and e2 within the current
/// resabs, inside the edge ranges when bounded is TRUE (else the curves'
/// ranges where they have one), ordered by the parameter on e1; an
/// overlap gives its two end points. The caller deletes each record.
outcome api_intersect_curves(EDGE* e1, EDGE* e2, logical bounded, curve_curve_int*& ints);
