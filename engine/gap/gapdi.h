// Displacement of tessellated faces and polygons (module GAPDI): the
// preparation of a material's displacement shader and the record that
// carries the displaced vertices of a face.
#pragma once

#include <cstdint>

#include "gap/geozt.h"
#include "scene/scnelem.h"
#include "scene/zt_phen.h"

/// The new vertices of one displaced face and the shader to call.
struct DisplaceOutput {
  BlockPool points;     ///< DisplacedPoint records, 2048 per block
  BlockPool vertices;   ///< LoopVertex records, 2048 per block
  ShaderState* state;   ///< the state passed to the shader
  Tag shader;           ///< the prepared displacement-shader instance, 0: no displacement
  std::int32_t tagged;  ///< the object's material values index the instance's material array
};

/// Prepares the displacement shader of material `material`: out
/// `material_record` (null when none) and `output`'s shader (0 when the
/// material has none, when `material` is 0 or displacement is switched off)
/// and state.
void gapdi_prepare_displace_shader(const SceneMaterial** material_record, DisplaceOutput* output, Tag material);
