// Splitting large objects into halves for scene preprocessing: only polygon
// and face objects have items that can be divided.
#include "gap/gapzt.h"
#include "runtime/msg.h"

// Both halves are non-zero tags only if ChooseSplitPlane reports a split. A missing bounding box
// is computed first, before a plane is chosen.
void SplitObjectForJobs(const SceneObject* parent, Tag parent_tag, Tag* half1, Tag* half2) {
  if (gapzt_box_absent(parent->bbox_min, parent->bbox_max))
    gapzt_tag_bounding_box(parent_tag, 0, nullptr, nullptr, nullptr);
  int split = 0;
  switch (parent->kind) {
    case OBJECT_POLYGONS:
      // The kind only decides which item count is passed on: polygons here, faces below.
      split = ChooseSplitPlane(parent, parent_tag, static_cast<std::uint32_t>(parent->polygons.polygons), half1,
                               half2);
      break;
    case OBJECT_FACES:
      split = ChooseSplitPlane(parent, parent_tag, static_cast<std::uint32_t>(parent->faces.faces), half1, half2);
      break;
    case OBJECT_BOXES: zt_nwarning(128, "splitting boxes not supported"); break;
    case OBJECT_SPACECURVES: zt_nwarning(126, "splitting spacecurves not supported"); break;
    case OBJECT_SUBDIV: zt_nwarning(127, "splitting subdivision surfaces not supported"); break;
    case OBJECT_PLACEHOLDER: zt_nwarning(129, "splitting placeholder object not supported"); break;
    default: zt_nwarning(130, "invalid object type"); break;
  }
  // Reached for unsupported kinds and for a failed choice alike, so callers can test the tags and
  // never see stale values.
  if (split == 0) *half1 = *half2 = 0;
}
