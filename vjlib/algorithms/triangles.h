// Triangle primitives of the sample-grid intersection: parallelogram
// coordinates, the plane-triangle cut and the triangle-triangle segment.
#pragma once

namespace vjlib {

/// The coordinates (s, t) of a and b in the frame origin + s e1 + t e2 (the
/// points projected onto its plane), each clamped to [0, 1]; out = s(a),
/// t(a), s(b), t(b). Result: 0.
int ParallelogramCoordinates(const double* a, const double* b, const double* origin, const double* e1,
                             const double* e2, double* out);
/// Where the plane through q with normal n cuts the edges of triangle p0 p1
/// p2 (edge 0: p0-p1, 1: p1-p2, 2: p0-p2). Result: 2 with the two crossings'
/// edge parameters in t and their edges in edge; otherwise 0.
int IntersectTrianglePlane(const double* p0, const double* p1, const double* p2, const double* q, const double* n,
                           double* t, int* edge);
/// The segment common to triangles a and b. Result: 2 when it is longer
/// than 1e-6 of a's crossing chord, with its ends in a's local coordinates
/// (s along a0-a1, t along a0-a2) in onA = (s0, t0, s1, t1) and in b's in
/// onB; otherwise 0.
int IntersectTriangles(const double* a0, const double* a1, const double* a2, const double* b0, const double* b1,
                       const double* b2, double* onA, double* onB);

}  // namespace vjlib
