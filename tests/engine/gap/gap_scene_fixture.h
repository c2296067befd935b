// Test support of the tessellation tests that need the scene database: a
// fresh database and scene layer per test, and builders of boxes.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scngeom.h"

/// Starts the database, the scene layer and the gap module before each test
/// and stops them after it; the tests run under module GAPZT.
class GapSceneFixture : public RuntimeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<ModuleScope> module_;  ///< the tessellator's module, as inside a job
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

/// Pin counter of `tag`'s item in the calling thread.
std::uint32_t pin_count(Tag tag);

/// A raw item of `type` holding `values`. Result: its tag (unpinned).
template <typename T>
Tag make_item(int type, const std::vector<T>& values) {
  Tag tag = 0;
  void* data = zt_db_create(&tag, type, static_cast<int>(sizeof(T) * values.size()));
  std::memcpy(data, values.data(), sizeof(T) * values.size());
  zt_db_unpin(tag);
  return tag;
}

/// The items of a face object; empty lists give tag 0 and count 0.
struct FaceObjectSpec {
  std::vector<ztFace> faces;
  std::vector<SceneSurface> surfaces;
  std::vector<SceneCurve> curves;
  std::vector<double> surface_scalars;
  std::vector<double> curve_scalars;
  std::vector<SceneBasis> bases;
};

/// Creates the items and the face object (kind 1). Result: the object tag.
Tag make_face_object(const FaceObjectSpec& spec);

/// Creates a space-curve object (kind 3) of one space curve over `curves`.
Tag make_spacecurve_object(const std::vector<SceneCurve>& curves, const std::vector<double>& scalars,
                           const std::vector<SceneBasis>& bases);

/// A space-curve object of one straight degree-1 Bezier curve, approximated
/// parametrically in grid style with constant 2. Result: the object tag.
Tag make_straight_line_object();

/// A bilinear Bezier surface over [0, 1]² at scalar `first` with `dim`
/// coordinate arrays (x = u, y = v, z = 0, w = `weight`); its scalars are
/// appended to `scalars`.
SceneSurface bilinear_surface(int dim, double weight, std::vector<double>* scalars);

/// A material whose displacement shader is a function of a declaration
/// named "bump" (`displacing`), or a material without one.
Tag make_material(bool displacing);
