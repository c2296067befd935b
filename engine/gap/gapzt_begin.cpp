// Set-up of the per-thread tessellation context: what a job or an instance
// works for, the options copy and the shading state of shader calls.
#include <algorithm>
#include <cstring>

#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/phenint.h"
#include "scene/scncall1.h"

namespace {
constexpr std::uint8_t kAllRenderKinds = 31;
constexpr std::int32_t kStateKindTessellation = 2;
constexpr std::int32_t kStateVersion = 2;
constexpr std::int32_t kStateCounter = 16;
constexpr std::int32_t kStateTextureSpaces = 4;
constexpr int kStateShaderBegin = 0, kStateShaderEnd = 1;

// Pins the camera instance and, when it instances one, its camera; without
// a camera the job is view-independent.
void pin_camera(GapContext* c, Tag camera_instance) {
  c->camera_instance = nullptr;
  c->camera = nullptr;
  if (camera_instance == 0) return;
  c->camera_instance = static_cast<const SceneInstance*>(zt_db_access(camera_instance));
  if (c->camera_instance == nullptr) return;
  Tag item = c->camera_instance->item;
  if (item != 0 && zt_db_type(item) == SCENE_CAMERA) {
    c->camera = static_cast<const SceneCamera*>(zt_db_access(item));
    return;
  }
  zt_nwarning(5, "camera instance passed to tessellator does not instance a camera");
  zt_nwarning(6, "view dependency ignored");
}

// The options copy; their surface approximation is checked for the kind of
// the instance's object so that a bad record is reported once per job.
void copy_options(GapContext* c, Tag options, Tag instance) {
  if (options == 0) {
    std::memset(&c->options, 0, sizeof c->options);
    return;
  }
  const auto* record = static_cast<const SceneOptions*>(zt_db_access(options));
  if (record == nullptr) {
    std::memset(&c->options, 0, sizeof c->options);
    return;
  }
  c->options = *record;
  zt_db_unpin(options);
  if (c->options.approx[0].style == 0) return;
  std::int32_t kind = -1;
  if (const auto* i = instance ? static_cast<const SceneInstance*>(zt_db_access(instance)) : nullptr) {
    gapzt_instance_object_kind(&kind, i);
    zt_db_unpin(instance);
  }
  gapte_check_approximation(&c->options.approx[0], kind);
}
}  // namespace

void gapzt_context_begin(GapContext* c, Tag instance, Tag camera_instance, Tag options, Tag face_list_override,
                         int render_space, std::uint8_t render_kinds) {
  c->face_list_override = face_list_override;
  c->instance_tag = instance;
  c->camera_instance_tag = camera_instance;
  c->options_tag = options;
  c->render_kinds = render_kinds != 0 ? render_kinds : kAllRenderKinds;
  c->largest_displacement = 0;
  c->fine_approximation = 0;
  c->job_count = 0;
  pin_camera(c, camera_instance);
  copy_options(c, options, instance);
  c->rapid_spacing = 0;
  int space = render_space != 0 ? render_space : c->options.space;
  c->object_space = space == 'o' ? 1 : 0;
}

void gapzt_context_init_state(GapContext* c) {
  ShaderState& s = c->state;
  std::memset(&s, 0, sizeof s);
  s.version = kStateVersion;
  s.kind = kStateKindTessellation;
  s.camera_instance = c->camera_instance_tag;
  s.camera = const_cast<SceneCamera*>(c->camera);
  s.options = c->options_tag != 0 ? &c->options : nullptr;
  const ShaderCallContext* calls = phen_context();
  s.lock = calls != nullptr && calls->state != nullptr ? calls->state->lock : nullptr;
  s.counter = kStateCounter;
  s.textures = c->texture_area;
  s.auxiliary = c->auxiliary_area;
  const ThreadState* thread = trans_thread_state();
  s.thread = static_cast<std::int16_t>(thread != nullptr ? thread->thread_number : 0);
  s.instance = c->instance_tag;
  std::memset(&c->state_record, 0, sizeof c->state_record);
  c->state_record.texture_count = kStateTextureSpaces;
  s.ext = &c->state_record;
  s.reflection_depth = std::max(c->options.trace_depth_reflect, c->options.fg_trace_depth_reflect);
  s.refraction_depth = std::max(c->options.trace_depth_refract, c->options.fg_trace_depth_refract);
  if (c->options.state_shader != 0) phen_call_state_shader(nullptr, &s, kStateShaderBegin, 0, 0);
}

void gapzt_context_begin_job(Tag instance, Tag camera_instance, Tag options, Tag face_list_override, int render_space,
                             TessStatistics* stats, std::uint8_t render_kinds) {
  geozt_stats_start(stats);
  GapContext* c = gapzt_context();
  gapzt_context_begin(c, instance, camera_instance, options, face_list_override, render_space, render_kinds);
  gapzt_context_init_state(c);
}

void gapzt_begin_instance(Tag instance, int object_space, Tag camera_instance, Tag options, Tag face_list_override,
                          int render_kinds) {
  gapzt_context_begin(gapzt_context(), instance, camera_instance, options, face_list_override, object_space ? 'o' : 'c',
                      static_cast<std::uint8_t>(render_kinds));
}

void gapzt_release_state_cache(ShaderState* state, int level) {
  ShadingStateExt* ext = state->ext;
  if (ext == nullptr || ext->cache == nullptr) return;
  auto** buckets = static_cast<StateCacheEntry**>(ext->cache);
  for (int b = 0; b < kStateCacheBuckets; ++b) {
    for (StateCacheEntry* e = buckets[b]; e != nullptr;) {
      StateCacheEntry* next = e->next;
      if (level == kStateCacheReleaseAll) {
        zt_mem_int_release("", 0, e);
      } else if (e->level <= level) {
        e->in_use = 0;
      }
      e = next;
    }
  }
  if (level != kStateCacheReleaseAll) return;
  zt_mem_int_release("", 0, buckets);
  ext->cache = nullptr;
}

void gapzt_context_end(GapContext* c) {
  if (c->options.state_shader != 0) phen_call_state_shader(nullptr, &c->state, kStateShaderEnd, 0, 0);
  gapzt_release_state_cache(&c->state, kStateCacheReleaseAll);
  gapzt_end_instance(c->instance_tag);
}
