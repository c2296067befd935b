// Test hooks of the renderer kit stand-in. Only tests include this.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/sds.h"

namespace kit_test {

/// The modules' state.
bool img_started();
int img_debug_level();
int img_error_mode();
bool texlookup_started();
/// What the subdivision-surface support answers from now on; the boxes are
/// handed out one per region (zero boxes where the script has too few).
void script_sds(std::vector<SdsRegion> regions, std::vector<SdsRegionBox> boxes, std::uint32_t boxTag);
/// Calls of the three sds functions so far.
int sds_calls();
/// Restores every default: modules stopped, debug 0, error mode 1, no
/// scripted regions, box 0, no calls.
void reset_all();

}  // namespace kit_test
