/*
 * Lets tests inspect and reset the state behind the image and sds functions; the image flags are
 * separate atomics, while the sds script is guarded by its mutex.
 */
#include "../src/kit_state.h"
#include "kit/kit_test_hooks.h"

namespace kit_test {
using kit_detail::image_state;
using kit_detail::sds_script;

bool img_started() { return image_state().started.load(); }
int img_debug_level() { return image_state().debug.load(); }
int img_error_mode() { return image_state().errorMode.load(); }
bool texlookup_started() { return image_state().texlookup.load(); }

void script_sds(std::vector<SdsRegion> regions, std::vector<SdsRegionBox> boxes, std::uint32_t boxTag) {
  auto& s = sds_script();
  std::lock_guard lock(s.mutex);
  s.regions = std::move(regions);
  s.boxes = std::move(boxes);
  s.boxTag = boxTag;
}

int sds_calls() {
  auto& s = sds_script();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

void reset_all() {
  auto& img = image_state();
  img.started = false;
  img.debug = 0;
  img.errorMode = 1;
  img.texlookup = false;
  script_sds({}, {}, 0);
  // script_sds has released this non-recursive mutex by now; taking it before that call would
  // deadlock.
  auto& s = sds_script();
  std::lock_guard lock(s.mutex);
  s.calls = 0;
}
}  // namespace kit_test
