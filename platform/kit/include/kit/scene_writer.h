// Renderer kit: the scene-description writer.
//
// Written text, line by line:
//   # scene "<root name>" (element <tag>)
//   # switches <one digit 0 or 1 per switch>
//   the lines the element callback writes for each given element, in the
//   order root, camera instance, options (none without a callback)
//   render "<root>" "<camera instance>" "<options>"   (only when both the
//   camera instance and the options are given)
// Names are written between quotes with quote and backslash escaped (\" and
// \\) and control characters as \n, \r, \t or \xHH, so that a name ends
// neither its string nor its line.
//
// Names of this layer: all (KitElement, KitWriterOptions, kit_write_scene).
#pragma once

#include <cstdio>

/// An element of the scene: its tag and its name.
struct KitElement {
  unsigned int tag = 0;
  const char* name = "";
};

/// Options of the writer.
struct KitWriterOptions {
  static constexpr int kSwitches = 8;
  /// Switches of the writer (what it includes); the tessellation dump sets
  /// the first four.
  bool switches[kSwitches] = {};
  /// Optional: writes the description of one element to out; result 0, or
  /// nonzero to stop the writer with an error.
  int (*list_element)(std::FILE* out, const KitElement& element, void* user) = nullptr;
  void* user = nullptr;
};

/// Writes the scene below root to out; cameraInstance and options may be
/// null (the "echo" of one element). Result: 0, nonzero on a write error
/// (or a failing callback).
int kit_write_scene(std::FILE* out, const KitElement& root, const KitElement* cameraInstance,
                    const KitElement* options, const KitWriterOptions& writerOptions);
