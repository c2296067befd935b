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

// ---- topology operations -------------------------------------------------------

/// Moves from's lumps into to (after to's own) and deletes the emptied
/// from. Both must be distinct top bodies; on failure neither changes.
outcome api_combine_body(BODY* from, BODY* to);

/// Unites the wire body tool into the wire body blank: their coedges are
/// chained where end vertices meet within resabs (those vertices merge),
/// from blank's first coedge, a chain growing at its end and then at its
/// start and closing when its ends meet; runs that meet nothing become
/// further wires of blank's shell. tool is consumed on success and
/// untouched on failure (an argument that is not a wire body).
outcome api_unite_wires(BODY* tool, BODY* blank);

/// Takes face out of its shell into new_body (a new BODY, LUMP and SHELL,
/// the caller's): edges and vertices it shares with faces that stay are
/// duplicated on its side and partner links across the cut cleared on both
/// sides; its coedges keep their attributes and PCURVEs.
outcome api_unhook_face(FACE* face, BODY*& new_body);

/// Cleans b in place: zero-length edges (within resabs) leave their loops
/// and wires, their ends merged, and loops left without coedges are
/// removed. Kept coedges keep their PCURVEs and attributes; no face is
/// added.
outcome api_clean_body(BODY* b);

/// external: 1 when the loop's signed area about its face's normal is
/// positive (an outer loop), else 0. A loop without a face or coedges
/// fails.
outcome api_loop_external(LOOP* loop, int& external);

/// out: a deep copy of in and everything below it (links to entities
/// outside become null; attributes of copy action 2 come along). A LOOP's
/// copy gets a private FACE, a copy of its face's surface and sense holding
/// only the copy, which api_del_entity of the loop copy deletes with it.
outcome api_copy_entity(ENTITY* in, ENTITY*& out);

/// foot: the point of the bounded face nearest p: the foot on the surface
/// when it lies inside or on the loops, else the nearest point of the
/// face's edges.
outcome api_find_cls_ptto_face(position const& p, FACE* f, position& foot);

/// offset_face: a new free FACE with face's sense and no loops, on a SPLINE
/// over the offset spline ("offsur-spline") of face's spline by dist along
/// Su × Sv. Fails, offset_face null, when the offset folds (|dist| times
/// the largest principal curvature sampled over the surface reaches 1);
/// face is never changed.
outcome api_offset_face(FACE* face, double dist, FACE*& offset_face);

/// Reverses face in place: its sense toggles and each loop runs the other
/// way (coedge senses toggled, next and previous swapped), so outer loops
/// stay counter-clockwise about the new normal. Twice is the identity.
outcome api_reverse_face(FACE*& face);

/// copy: a copy of in (as api_copy_body) whose faces are all splines: a
/// PLANE face becomes the bilinear spline with the plane's parameters over
/// its loops' (u, v) box; spline faces, offset ones included, stay.
outcome api_convert_to_spline(BODY* in, BODY*& copy);

/// inters: a new list of new free entities where the bounded edge meets
/// the bounded face, by edge parameter: a VERTEX (with its APOINT) per
/// isolated crossing, an EDGE (over a copy of e's curve) per overlap. The
/// list and its entries are the caller's: each entry is deleted with
/// api_del_entity, then the list.
outcome api_edfa_int(EDGE* e, FACE* f, ENTITY_LIST*& inters);

/// edges: a new list of new free EDGEs, the pieces inside the face's loops
/// of its spline's iso-line at constant v (running in u), each on an
/// intcurve over the exact iso-curve piece with the spline as surf1 and
/// the (u, v) line as pcur1, transformed by t. The caller deletes the
/// edges and the list.
outcome api_face_u_iso(double v, FACE* f, transf const& t, ENTITY_LIST*& edges);
/// As api_face_u_iso, at constant u, running in v.
outcome api_face_v_iso(double u, FACE* f, transf const& t, ENTITY_LIST*& edges);

/// body: a new sheet through the n >= 2 sections in order (each record's
/// n_list coedges, their edge curves in the coedges' directions, joined):
/// compatible copies lofted with v at chord-length parameters on [0, 1];
/// all-closed (periodic) sections mark u closed (periodic). The options
/// and the records' other fields are not read; records, arrays and coedges
/// stay the caller's.
outcome api_loft_coedges(int n, Loft_Connected_Coedge_List* sections, BODY*& body, int o1 = 0, int o2 = 0, int o3 = 0,
                         int o4 = 0, int o5 = 0, int o6 = 0, int o7 = 0);

/// Imprints tool on the sheet body blank: a wire tool's edges lying on a
/// face (their own (u, v) curve when they sit on a spline with the face's
/// net, else projected) and a sheet tool's intersection curves with each
/// face (clipped to both faces) split the faces they cross, or make a new
/// face and a hole, a slit or a spur. Each new edge runs with the tool
/// curve, its FORWARD coedge in the face on its left about the normal, its
/// REVERSED partner on the right, both with PCURVEs and no attributes;
/// split coedges keep theirs on every piece, and faces made by splits have
/// their own surface copies. The tool is unchanged; a tool that misses is
/// no error. On failure the blank is as it was.
outcome api_imprint(BODY* blank, BODY* tool);

/// body: a new sheet through a net of wires: S(u, v_i) runs along u curve
/// i and S(u_j, v) along v curve j, u_j and v_i the parameters where the
/// families meet on the first curve of the other family (both increasing).
/// size, the diagonal of the curves' control box, scales the tolerances:
/// the surface lies within 1e-6·size of the Gordon surface, and curves
/// farther than 1e-3·size apart fail. The options are not read; the wires
/// stay the caller's.
outcome api_net_wires(int nu, BODY** u_wires, int nv, BODY** v_wires, BODY*& body, int o1, int o2, double size);
