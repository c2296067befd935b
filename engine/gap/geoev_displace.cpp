// Displacement at single points: the shading state is filled for the point,
// the material's displacement shader is called once, and the point moves
// along its unit normal by the value, clamped to the object's bound. The
// three entries run in module GEOEV, so their messages carry its tag.
#include <cassert>
#include <cmath>

#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"
#include "scene/zt_phen.h"

namespace {

constexpr int kDisplacementShader = 9;

// Per-point fields of the state that every set-up clears.
void clear_per_call(ShaderState* state) {
  // Both set-ups call this before the shader runs, so entries of the previous point do not reach
  // it.
  for (void*& p : state->per_call) p = nullptr;
  state->per_call_value = 0;
}

void zero(float v[3]) { v[0] = v[1] = v[2] = 0; }

// The name of the shader's declaration, for messages.
void warn_nan(int number, std::uint32_t shader) {
  // The shader element is accessed in any case, while its declaration is accessed just for a
  // function that has one; otherwise the name stays empty.
  int type = 0;
  const auto* function = static_cast<const SceneFunction*>(zt_db_access_type(&type, shader));
  const char* name = "";
  const SceneFuncDecl* decl = nullptr;
  if (type == SCENE_FUNC && function->declaration != 0) {
    decl = static_cast<const SceneFuncDecl*>(zt_db_access(function->declaration));
    name = decl->name;
  }
  // name can point into the declaration, so both unpins have to wait until the message is out.
  zt_nwarning(number, "displacement shader %s returned NaN", name);
  if (decl != nullptr) zt_db_unpin(function->declaration);
  zt_db_unpin(shader);
}

// The shader's value at the prepared state: 0 when the call failed, else 1
// with `value` clamped to ±bound (the excess records what was clipped) and
// a NaN taken as 0 after warning `nan_warning`.
int call_shader(ShaderState* state, std::uint32_t shader, int nan_warning, float bound, float* excess, float* value) {
  *value = 0;
  // On failure the callers leave the point where it is and do not look at the value.
  if (phen_call_shader_with_parent(value, kDisplacementShader, state, nullptr, shader, nullptr) == 0) return 0;
  if (std::isnan(*value)) {
    warn_nan(nan_warning, shader);
    *value = 0;
    // The separate code 2 keeps a NaN from counting as a usable value: callers move the point on 1
    // alone. The surface entry also tells it from 0, since it clears the state's normal for 2 but
    // not for a failed call.
    return 2;
  }
  // excess is a running maximum of the full magnitude that was clipped, not of the overshoot. With
  // bound 0.5 a value of 0.8 becomes 0.5 and raises excess to at least 0.8; -0.8 becomes -0.5 with
  // the same excess. A value within the bound leaves excess untouched.
  if (*value > 0 && *value > bound) {
    *excess = std::fmax(*excess, *value);
    *value = bound;
  } else if (*value <= 0 && *value < -bound) {
    *excess = std::fmax(*excess, -*value);
    *value = -bound;
  }
  return 1;
}

// Out: the state's point moved by `value` times its unit normal, which
// becomes the displacement vector.
void move_along_normal(ShaderState* state, float value, DisplacedPoint* out) {
  // The state's normal must have unit length on entry and no longer has it afterwards. The sum
  // starts from the state's single-precision point: normal (0, 0, 1), value 0.25 and z = 2 leave
  // the normal at (0, 0, 0.25) and give z = 2.25.
  double* position[3] = {&out->x, &out->y, &out->z};
  for (int c = 0; c < 3; ++c) {
    state->normal[c] = value * state->normal[c];
    *position[c] = state->point[c] + state->normal[c];
  }
}

void set_position(DisplacedPoint* out, const double p[3]) {
  out->x = p[0];
  out->y = p[1];
  out->z = p[2];
}

// An index counts triples, so index 2 starts at element 6. A negative one would wrap in the cast,
// so callers must filter out -1 where it can occur.
const double* vector_at(const double* vectors, std::int32_t index) { return vectors + 3 * std::size_t(index); }

// Shared road of the polygon and mesh vertices; `given_first` picks the
// mesh order of the normal.
void displace_vertex(DisplacedPoint* out, ShaderState* state, std::uint32_t shader, PolygonDisplaceContext* context,
                     const std::int32_t* line, const double* vectors, const double* given_normal, float bound,
                     float* excess, bool given_first, int nan_warning) {
  const BoxVertexContent& layout = *context->layout;
  // Slot 0 of a line is the position, which lets an offset of 0 mean that the layout has no such
  // slot.
  const double* normal = layout.normal_offset != 0 ? vector_at(vectors, line[layout.normal_offset]) : given_normal;
  if (given_first && given_normal != nullptr) normal = given_normal;
  // Without any normal the zero vector is used, which takes the early return below and leaves the
  // vertex undisplaced.
  for (int c = 0; c < 3; ++c) state->normal[c] = normal != nullptr ? static_cast<float>(normal[c]) : 0.0f;
  const bool motion = layout.motion_offset != 0 && layout.motion_count != 0;
  // Cleared before the shader call because the state's motion is copied to the output after it;
  // without motion slots the output gets zeros instead.
  if (motion) zero(state->motion);
  // Measured before the set-up, which divides the normal by this length and so must not be reached
  // with 0.
  const float length = std::sqrt(state->normal[0] * state->normal[0] + state->normal[1] * state->normal[1] +
                                 state->normal[2] * state->normal[2]);
  // Stored in double precision first, so a vertex that is not moved keeps its exact position.
  set_position(out, vector_at(vectors, line[0]));
  if (length == 0.0f) {
    zero(out->motion);
    state->ext->derivs_present = 0;
    return;
  }
  float derivs[2][3];
  geoev_setup_vertex_state(state, out, context, line, vectors, derivs, length);
  float value;
  // Unlike the surface entry, a zero value or a NaN leaves the state's normal as it is.
  if (call_shader(state, shader, nan_warning, bound, excess, &value) == 1 && value != 0.0f)
    move_along_normal(state, value, out);
  for (int c = 0; c < 3; ++c) out->motion[c] = motion ? state->motion[c] : 0.0f;
  // derivs lives in this call's frame, so the state must not keep pointing at it. Clearing
  // derivs_present matters for the next vertex too, because the vertex set-up sets the flag but
  // does not reset it.
  state->ext->polygon_context = nullptr;
  state->ext->derivs_present = 0;
  state->derivs = nullptr;
}

}  // namespace

// Fills the state for one surface point in single precision. The state keeps pointers to derivs,
// primitive and context, so the caller must keep them alive while the shader runs, and normal
// should already have unit length.
void geoev_setup_surface_state(ShaderState* state, const double uv[2], const double point[3], const double Su[3],
                               const double Sv[3], const double normal[3], float derivs[2][3],
                               std::uint32_t* texture_hints, const ztFace* face, const ObjectApproxContext* context,
                               DisplacePrimitive* primitive) {
  ShadingStateExt* ext = state->ext;
  assert(ext != nullptr && state->textures != nullptr);
  int textures = 0;
  // Surface 0 of the face is skipped; the surfaces after it supply the texture vectors in order.
  for (int i = 1; i < face->surfaces; ++i) {
    // Only the textures beyond the state's room are lost, so only they are
    // worth the error.
    if (textures == kDisplaceTextureLimit) {
      // Reported once, after which the set-up goes on with the textures that fit.
      zt_nerror(31, "number of textures exceeds limit MAX_TEX of zt_shader");
      break;
    }
    const SceneSurface* texture;
    const double* scalars;
    gapzt_surface_source(context, face->first_surface + i, &texture, &scalars);
    double t[3];
    // Without stored hints the span search starts from 0. With them, texture i uses the pair at 2
    // * (i - 1), so surface 3 uses entries 4 and 5.
    std::uint32_t fresh[2] = {0, 0};
    geoev_eval_texture_surface(uv, t, texture, scalars, texture_hints ? texture_hints + 2 * (i - 1) : fresh);
    for (int c = 0; c < 3; ++c) state->textures[textures][c] = static_cast<float>(t[c]);
    ++textures;
  }
  ext->texture_count = textures;
  ext->material = face->material;
  for (int c = 0; c < 3; ++c) {
    state->point[c] = static_cast<float>(point[c]);
    state->normal[c] = static_cast<float>(normal[c]);
    derivs[0][c] = static_cast<float>(Su[c]);
    derivs[1][c] = static_cast<float>(Sv[c]);
  }
  clear_per_call(state);
  zero(state->motion);
  state->derivs = derivs;
  ext->derivs_present = 1;
  *primitive = {};
  primitive->kind = DISPLACE_SURFACE_POINT;
  primitive->u = uv[0];
  primitive->v = uv[1];
  primitive->context = context;
  primitive->first_surface = face->first_surface;
  ext->primitive = primitive;
}

// Fills the state from a line of vector indices. The normal is not read from the line: the caller
// has already put it in the state and passes its nonzero length for the division.
void geoev_setup_vertex_state(ShaderState* state, DisplacedPoint* vertex, PolygonDisplaceContext* context,
                              const std::int32_t* line, const double* vectors, float derivs[2][3],
                              float normal_length) {
  ShadingStateExt* ext = state->ext;
  assert(ext != nullptr && state->textures != nullptr);
  const BoxVertexContent& layout = *context->layout;
  const double* position = vector_at(vectors, line[0]);
  for (int c = 0; c < 3; ++c) state->point[c] = static_cast<float>(position[c]);
  assert(layout.texture_count <= kDisplaceTextureLimit);
  for (int i = 0; i < layout.texture_count; ++i) {
    // An index of -1 marks a vertex without this texture, which then reads as zero.
    const std::int32_t index = line[layout.texture_offset + i];
    for (int c = 0; c < 3; ++c)
      state->textures[i][c] = index == -1 ? 0.0f : static_cast<float>(vector_at(vectors, index)[c]);
  }
  ext->texture_count = layout.texture_count;
  ext->polygon_context = context;
  ext->material = static_cast<Tag>(context->material);
  // Without derivative slots the state's pointer and flag stay as they were, so they must be clear
  // on entry.
  if (layout.deriv_offset != 0) {
    for (int d = 0; d < 2; ++d)
      for (int c = 0; c < 3; ++c)
        derivs[d][c] = static_cast<float>(vector_at(vectors, line[layout.deriv_offset + d])[c]);
    state->derivs = derivs;
    ext->derivs_present = 1;
  }
  clear_per_call(state);
  for (float& n : state->normal) n /= normal_length;
  DisplacePrimitive& primitive = context->primitive;
  primitive.kind = DISPLACE_VERTEX;
  primitive.vertex = vertex;
  primitive.polygon_context = context;
  // An element size of 0 marks an array that was not set up yet. It is initialised once per
  // context and then just emptied for later vertices, so its storage can be reused.
  if (primitive.entries.elsize == 0) geozt_vararray_init(&primitive.entries, 3 * sizeof(std::uint64_t));
  primitive.entries.num = 0;
  ext->primitive = &primitive;
}

// Evaluates the surface point into point, an output, and its displaced position into displaced. A
// vanishing normal ends the call early with the undisplaced position, zero motion and an untouched
// state.
void geoev_displace_surface_point(const double uv[2], double point[3], DisplacedPoint* displaced, const SurfaceNet* net,
                                  DisplaceSetup* setup, const ztFace* face, ObjectApproxContext* context, double bound,
                                  float* excess) {
  ModuleScope scope(MOD_GEOEV);
  std::uint32_t segment[2] = {0, 0};
  double Su[3], Sv[3];
  geoev_eval_surface_derivs(uv, point, Su, nullptr, Sv, nullptr, nullptr, net->coords, net->rational, net->degrees,
                            net->params, net->counts, segment);
  // Must come before the cross product: at a pole one derivative vanishes and would give no
  // normal.
  geoev_fix_degenerate_derivs(uv, Su, Sv, net->coords, net->rational, net->degrees, net->params, net->counts, segment);
  double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  set_position(displaced, point);
  zero(displaced->motion);
  if (length == 0.0) return;
  for (double& c : n) c /= length;
  auto* state = static_cast<ShaderState*>(setup->state);
  // The hints remember each texture surface's last span from one call to
  // the next.
  auto* hints = static_cast<std::uint32_t*>(const_cast<void*>(setup->texture_hints));
  float derivs[2][3];
  DisplacePrimitive primitive;
  geoev_setup_surface_state(state, uv, point, Su, Sv, n, derivs, hints, face, context, &primitive);
  float value;
  // After a usable value the state's normal holds the displacement vector, so a zero or NaN value
  // sets it to zero to match. A failed call leaves it unchanged.
  const int called = call_shader(state, setup->shader, 26, static_cast<float>(bound), excess, &value);
  // A zero value keeps the exact point rather than its single-precision copy.
  if (called == 1 && value != 0.0f)
    move_along_normal(state, value, displaced);
  else if (called != 0)
    zero(state->normal);
  // The set-up zeroed the motion, so this is zero unless the shader call wrote to it.
  for (int c = 0; c < 3; ++c) displaced->motion[c] = state->motion[c];
  state->ext->derivs_present = 0;
  // derivs is local to this call, so the pointer is dropped before returning.
  state->derivs = nullptr;
}

// Prefers the normal indexed by the line; given_normal is the fallback for a layout without a
// normal slot.
void geoev_displace_polygon_vertex(DisplacedPoint* out, ShaderState* state, std::uint32_t shader,
                                   PolygonDisplaceContext* context, const std::int32_t* line, const double* vectors,
                                   const double* given_normal, float bound, float* excess) {
  ModuleScope scope(MOD_GEOEV);
  displace_vertex(out, state, shader, context, line, vectors, given_normal, bound, excess, false, 27);
}

// Prefers given_normal and turns to the line's own normal when that is null.
void geoev_displace_mesh_vertex(DisplacedPoint* out, ShaderState* state, std::uint32_t shader,
                                PolygonDisplaceContext* context, const std::int32_t* line, const double* vectors,
                                const double* given_normal, float bound, float* excess) {
  ModuleScope scope(MOD_GEOEV);
  displace_vertex(out, state, shader, context, line, vectors, given_normal, bound, excess, true, 28);
}
