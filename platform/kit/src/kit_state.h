// State of the renderer kit stand-in, changed by the test hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kit/sds.h"

namespace kit_detail {

struct ImageState {
  std::atomic<bool> started{false};
  std::atomic<int> debug{0};
  std::atomic<int> errorMode{1};
  std::atomic<bool> texlookup{false};
};
ImageState& image_state();

struct SdsScript {
  std::mutex mutex;
  std::vector<SdsRegion> regions;
  std::vector<SdsRegionBox> boxes;
  std::uint32_t boxTag = 0;
  int calls = 0;
};
SdsScript& sds_script();

}  // namespace kit_detail
