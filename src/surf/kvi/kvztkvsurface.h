// Tables of Kv surfaces into one engine object: control points, trimming
// and boundary curves, texture surfaces, one material calling the
// displacement shader per surface, and approximations per surface.
#pragma once

#include <cstdint>

#include "host/geom.h"
#include "host/render.h"
#include "host/tab.h"
#include "host/tessapprox.h"

class KvSurface;

/// One entry of a host surface table; only the surface is read.
struct SurfaceEntry {
  KvSurface* surface = nullptr;
  std::uint8_t host_data[16] = {};  ///< the host's own, not read here
};
static_assert(sizeof(SurfaceEntry) == 24);

/// Defines one engine object "KVSurfaces_<address>" for the surfaces of
/// `table` (nothing for a null or empty table; null surfaces are skipped)
/// and appends it to the request's object names. In: the request settings
/// (null reads as default; their merge distance joins two or more
/// surfaces), the request matrix, material and view (may be null).
void SurfaceListToZtObject(const Tab<SurfaceEntry>* table, const TessApprox* settings, const Matrix3& matrix,
                           const Mtl* material, const View* view);

/// Makes the interior knots of `knots` non-decreasing and pushes every knot
/// beyond multiplicity `degree` past its equal predecessor by 2^-23 of the
/// knot span; the first and last degree + 1 knots stay.
void LimitKnotMultiplicity(Tab<double>& knots, int degree);

/// The object's texture channels: the ascending channel numbers (0-98) that
/// some surface of `table` uses (explicit coordinates or a mapper); refills
/// the request's map-channel table (entry number + 1: position in the list).
void CollectTextureChannels(const Tab<SurfaceEntry>& table, Tab<int>& channels);
