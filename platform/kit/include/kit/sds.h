// Renderer kit: subdivision-surface support.
//
// This system makes no subdivision surfaces: by default an object or region
// tessellates to box 0 and an instance has no regions. Lists are allocated
// with malloc; the caller frees them with free.
//
// Names the library calls: sds_tessellate_object, sds_list_regions,
// sds_tessellate_region.
// Names of this layer: SdsRegion, SdsRegionBox.
#pragma once

#include <cstdint>

/// A region record: six 32-bit values.
struct SdsRegion {
  std::uint32_t surface;   ///< the subdivision surface's tag
  std::uint32_t quad;      ///< nonzero: quadrilateral region
  std::uint32_t items[2];  ///< item tags deleted with the region's job
  std::uint32_t extra[2];
};

/// A region's box and motion box (12 floats) and render-kind mask.
struct SdsRegionBox {
  float box[12];
  std::uint32_t render_mask;
};

/// The box of the instance's whole subdivision surface; 0 for none.
std::uint32_t sds_tessellate_object(void* state, std::uint32_t instance, int flags);
/// Out: count regions and boxes (malloc'd, null for none). Result: 1.
int sds_list_regions(void* state, std::uint32_t instance, SdsRegion** regions, SdsRegionBox** boxes, int* count);
/// The box of one region; 0 for none.
std::uint32_t sds_tessellate_region(void* state, std::uint32_t instance, const SdsRegion& region);
