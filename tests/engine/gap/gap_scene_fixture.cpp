#include "engine/gap/gap_scene_fixture.h"

#include <cstring>

#include "gap/gapzt.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

void GapSceneFixture::SetUp() {
  RuntimeFixture::SetUp();
  db_init();
  scene_init();
  gapzt_module_init();
}

void GapSceneFixture::TearDown() {
  gapzt_module_exit();
  db_exit();
  ThreadState* state = trans_thread_state();
  state->transaction_number = state->session_number = state->world_number = 0;
}

Tag make_box(const BoxSpec& spec) {
  Tag tag = 0;
  auto vertices = static_cast<std::int32_t>(spec.lines.size() / spec.layout.line_size);
  auto triangles = static_cast<std::int32_t>(spec.triangles.size() / 4);
  auto* box = static_cast<SceneBox*>(zt_scene_create(&tag, SCENE_BOX, reinterpret_cast<SceneArg>(&spec.sizes),
                                                     reinterpret_cast<SceneArg>(&spec.layout), vertices, triangles,
                                                     BOX_TRIANGLES));
  std::memcpy(box_vectors(box), spec.vectors.data(), sizeof(float) * spec.vectors.size());
  std::memcpy(box_vertex_lines(box), spec.lines.data(), sizeof(std::int32_t) * spec.lines.size());
  auto* records = static_cast<SceneBoxTriangle*>(box_primitives(box));
  for (std::int32_t t = 0; t < triangles; ++t) {
    for (int c = 0; c < 3; ++c) records[t].vertex[c] = spec.triangles[4 * t + c];
    records[t].material = spec.triangles[4 * t + 3];
  }
  std::memcpy(box->bbox, spec.bbox, sizeof box->bbox);
  box->reference = 0;
  zt_scene_edit_end(tag);
  return tag;
}
