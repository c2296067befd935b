#include "gap/gapdi.h"

// Stand-in until the displacement set-up lands: no material prepares a
// shader yet, so nothing counts as displaced.
void gapdi_prepare_displace_shader(const SceneMaterial** material_record, DisplaceOutput* output, Tag) {
  *material_record = nullptr;
  output->shader = 0;
}
