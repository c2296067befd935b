/*
 * Records module switches in one process-wide set of atomics that the test hooks also read and
 * reset, while image creation and growth always return null.
 */
#include "kit/image.h"

#include "kit_state.h"

namespace kit_detail {
ImageState& image_state() {
  static ImageState state;
  return state;
}
}  // namespace kit_detail

using kit_detail::image_state;

void kit_img_init() { image_state().started = true; }
void kit_img_exit() { image_state().started = false; }
void kit_img_set_debug(int level) { image_state().debug = level; }
void kit_img_set_error_mode(int mode) { image_state().errorMode = mode; }

void* kit_img_create(std::uint32_t* tag, int, int, int, int) {
  // The tag is optional; when given, it is cleared so no old value survives the refusal.
  if (tag) *tag = 0;
  return nullptr;
}

void* kit_img_grow(std::uint32_t, int, int, int, int) { return nullptr; }
int kit_img_job(void*, int, void*, void*) { return 0; }

void kit_texlookup_init() { image_state().texlookup = true; }
void kit_texlookup_exit() { image_state().texlookup = false; }
void kit_texlookup_register_shaders() {}
