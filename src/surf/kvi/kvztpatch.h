// Host patch meshes into engine objects: every patch a Bezier surface
// (bicubic for a quadrilateral, degree 4 for a triangle) with its own
// material calling the displacement shader, texture from map channel 1, and
// a default boundary when the object merges its surfaces.
#pragma once

#include "host/geom.h"
#include "host/patch.h"
#include "host/render.h"
#include "host/tessapprox.h"

/// Defines one engine object "obj_<address>" for `mesh` and appends it to
/// the request's object names. In: the first settings (null reads as
/// default; their merge distance joins two or more patches), the second
/// (may be null), the request matrix, material and view (may be null).
void PatchMeshToZtObject(const PatchMesh& mesh, const TessApprox* first, const TessApprox* second,
                         const Matrix3& matrix, const Mtl* material, const View* view);

/// Adds the control net of `patch` as vectors, growing `box` by every
/// point. Result: the vectors added (16 quadrilateral, 25 triangle, 0 other).
int AddPatchControlPoints(const PatchMesh& mesh, const Patch& patch, Box3& box);
