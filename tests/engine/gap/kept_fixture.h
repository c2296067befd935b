// Test support of the kept road of merge-group faces: planar face objects
// whose faces carry a material with a scripted constant displacement, and
// their instances.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "engine/gap/scripted_shader.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

/// A curve of a kept-road face: its type (0 trim, 1 hole, 2 special),
/// whether it starts a loop, and its (u, v) points.
struct KeptCurve {
  int type;
  int new_loop;
  std::vector<double> uv;
};

/// The closed square [u0, u1] × [v0, v1] as one trim curve.
inline KeptCurve Square(double u0, double v0, double u1, double v1) {
  return {0, 1, {u0, v0, u1, v0, u1, v1, u0, v1, u0, v0}};
}

class KeptFixture : public AdjacencyFixture {
 protected:
  void SetUp() override {
    AdjacencyFixture::SetUp();
    scripted_shaders_begin();
    shader_script = {};
    shader_script.value = kLift;
    shader_ = scripted_displacement_shader("lift");
    SceneMaterial material{};
    material.displacement = shader_;
    displacing_ = make_item<SceneMaterial>(SCENE_MATERIAL, {material});
    gapzt_context()->options.max_displace = 1;
    // The shading state a job would hand the displacement shader.
    ShaderState& state = gapzt_context()->state;
    state.textures = texture_area_;
    state.ext = &ext_;
    state.call = &call_;
  }
  void TearDown() override {
    CloseAll();
    gapzt_context()->options.max_displace = 0;
    scripted_shaders_end();
    AdjacencyFixture::TearDown();
  }

  /// A face object on the plane z = 0 over [0, 2]² (x = u, y = v) with one
  /// face per entry of `faces`, displaced by kLift when `displaced`; its
  /// trim curves approximated with `steps` segments per span, its surface
  /// in `style` (the tree style by edge length 0.5).
  Tag PlaneObject(const std::vector<std::vector<KeptCurve>>& faces, bool displaced, float steps = 2,
                  int style = APPROX_STYLE_GRID) const {
    FaceObjectSpec spec;
    spec.surfaces = {bezier_surface(1, 2.0, [](int, int) { return 0.0; }, 0, &spec.surface_scalars)};
    ApproxRecord& approx = spec.surfaces[0].approx;
    approx.style = style;
    approx.method = style == APPROX_STYLE_TREE ? ztAPPROX_LENGTH : ztAPPROX_PARAMETRIC;
    approx.constants[0] = approx.constants[1] = style == APPROX_STYLE_TREE ? 0.5f : 0.0f;
    approx.max_subdiv = 5;
    for (const std::vector<KeptCurve>& curves : faces) {
      ztFace face{};
      face.u_max = face.v_max = 2;
      face.surfaces = 1;
      face.first_curve = static_cast<std::int32_t>(spec.curves.size());
      face.curves = static_cast<std::int32_t>(curves.size());
      face.approx.method = ztAPPROX_DEFTRIM;
      face.layout.line_size = 1;  // positions only
      face.material = displaced ? displacing_ : 0;
      for (const KeptCurve& k : curves) {
        SceneCurve curve = linear_curve(k.type, k.new_loop, k.uv, &spec.curve_scalars);
        curve.approx.method = ztAPPROX_PARAMETRIC;
        curve.approx.style = APPROX_STYLE_GRID;
        curve.approx.constants[0] = steps;
        curve.approx.max_subdiv = 5;
        spec.curves.push_back(curve);
      }
      spec.faces.push_back(face);
    }
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}, {ztBASIS_BEZIER, 2, 0, 0}, {ztBASIS_BEZIER, 3, 0, 0}};
    return make_face_object(spec);
  }

  ShadingStateExt ext_{};
  ShaderCallRecord call_{};
  float texture_area_[kShaderTextureSlots][3] = {};
  static constexpr float kLift = 0.05f;
  Tag shader_ = 0;
  Tag displacing_ = 0;
};
