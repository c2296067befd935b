// Test support of the tessellation tests that need the scene database: a
// fresh database and scene layer per test, and builders of boxes.
#pragma once

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "scene/scnbox.h"

/// Starts the database, the scene layer and the gap module before each test
/// and stops them after it.
class GapSceneFixture : public RuntimeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

/// A triangle box: `vectors` (x, y, z each) in section order, vertex lines of
/// `layout.line_size` entries, triangles of three vertices with a material.
struct BoxSpec {
  BoxVectorSizes sizes;
  BoxVertexContent layout;
  std::vector<float> vectors;
  std::vector<std::int32_t> lines;
  std::vector<std::int32_t> triangles;  ///< four values per triangle: a, b, c, material
  float bbox[6];
};

/// Creates the box of `spec`. Result: its tag.
Tag make_box(const BoxSpec& spec);
