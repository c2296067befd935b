// Renderer kit: the image and texture-lookup modules.
//
// This system makes no images: creating or growing one is refused.
//
// Names of this layer: all.
#pragma once

#include <cstdint>

/// Starts and stops the image module (with the engine library).
void kit_img_init();
void kit_img_exit();
/// Sets the image module's debug level ("img verbose" sets 3).
void kit_img_set_debug(int level);
/// Sets the image module's error mode: 2 continue on texture errors, 1 stop.
void kit_img_set_error_mode(int mode);
/// Creating an image: refused; out tag 0, result null.
void* kit_img_create(std::uint32_t* tag, int a, int b, int c, int d);
/// Growing an image: refused; result null.
void* kit_img_grow(std::uint32_t tag, int a, int b, int c, int d);
/// The image module's job function (the engine registers it): runs nothing,
/// result 0.
int kit_img_job(void* data, int op, void* job, void* functions);

/// Starts and stops the texture-lookup module.
void kit_texlookup_init();
void kit_texlookup_exit();
/// Registers the texture-lookup module's shaders: it has none.
void kit_texlookup_register_shaders();
