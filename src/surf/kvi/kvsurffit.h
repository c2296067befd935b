// Kernel B-spline surfaces from evaluators: grid interpolation and
// approximation of a surface evaluator, and the approximation of a surface
// through its own evaluation.
#pragma once

#include "kernel/kernel_fwd.h"
#include "kvi.h"

class KvProceeduralSurface;
class KvSurface;

/// Interpolates s on a uniform numU x numV grid over its range, with the
/// boundary partials and corner twists. Out: the surface (caller owns), or
/// null. Result: the range's code; 1 with null for a null s or a count
/// below 2.
KvI::errCode InterpolateProceeduralSurface(KvProceeduralSurface const* s, int numU, int numV, bs3_surf_def*& out);
/// Fits s over its range within tol (bs3_surface_proc). Out: the surface
/// (caller owns), or null. Result: the range's code; 1 with null for a null
/// s.
KvI::errCode ApproximateProceeduralSurface(KvProceeduralSurface const* s, double tol, bs3_surf_def*& out);
/// Fits s through its own evaluation within tol; the result is rational.
/// Out: the surface (caller owns), or null. Result: the range's code; 1,
/// with out unchanged, for a null s or a control polygon of no area.
KvI::errCode ApproximateSurface(KvSurface const* s, double tol, bs3_surf_def*& out);
/// ApproximateSurface within half a percent of the shorter mean flow-line
/// length, at least resfit.
KvI::errCode ApproximateSurfaceByLength(KvSurface const* s, bs3_surf_def*& out);
