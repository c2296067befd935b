// The tessellator's entry points: a whole named scene tessellated box by box
// into a caller's callback, and one geometry shader call run on its own.
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/zt_api.h"
#include "scene/zt_phen.h"
#include "scene/zt_scene.h"

namespace {
constexpr std::uint32_t kDumpScene = 1u << 24;
constexpr std::uint32_t kCheckScene = 1u << 25;
constexpr int kDumpDepth = 4;
constexpr std::size_t kFrameTimeOffset = 68;  // the float after the camera's frame number

// Shared by the whole process: zt_gaplib_tesselate sets it and visit_boxes calls it, so it must be
// set before gaplib_traverse_scene runs. A later call replaces it.
GaplibBoxCallback box_callback = nullptr;

// A null pointer and an empty string both count as a missing name.
bool named(const char* name) { return name != nullptr && name[0] != '\0'; }

char* copy(const char* text) { return zt_mem_int_strdup(__FILE__, __LINE__, text); }

// The bytes are copied from a fixed offset, so this depends on the layout of SceneCamera and has
// to be adapted when fields before the frame time change.
float frame_time(const SceneCamera* camera) {
  float time;
  std::memcpy(&time, reinterpret_cast<const unsigned char*>(camera) + kFrameTimeOffset, sizeof time);
  return time;
}

// The two bits are independent: either one, both or neither may be set. The dump comes first, so
// it is written before the checks run.
void check_scene(Tag root, Tag options) {
  std::uint32_t bits = zt_get_subverbosity(MOD_MAIN);
  if (bits & kDumpScene) zt_scene_dump(root, kDumpDepth);
  if (bits & kCheckScene) {
    zt_scene_check(options);
    zt_scene_checkall(root);
  }
}

// Every box of one leaf's box list, in entry order; pinning a box runs its
// job on this thread.
void visit_boxes(Tag box_list) {
  const auto* list = static_cast<const SceneSplitObject*>(zt_db_access(box_list));
  if (list == nullptr) return;
  for (std::int32_t i = 0; i < list->count; ++i) {
    // An entry without a box, or whose box cannot be pinned, is skipped and the walk goes on. The
    // box is pinned only while the callback runs, so the callback must not keep the pointer.
    const Tag box = list->entries[i].box;
    auto* data = box != 0 ? static_cast<SceneNBox*>(zt_db_access(box)) : nullptr;
    if (data == nullptr) continue;
    box_callback(data);
    zt_db_unpin(box);
  }
  zt_db_unpin(box_list);
}
}  // namespace

// Preprocesses the scene, walks the resulting list of leaf instances and hands their boxes to
// box_callback, then postprocesses. Camera and options stay pinned throughout and are released at
// the end.
int gaplib_traverse_scene(Tag root, Tag camera_instance, Tag camera, Tag options, void* inheritance) {
  const auto* camera_record = static_cast<const SceneCamera*>(zt_db_access(camera));
  const auto* options_record = static_cast<const SceneOptions*>(zt_db_access(options));
  SceneRenderCall call{};
  call.root = root;
  call.camera_instance = camera_instance;
  call.options = options;
  call.render_space = call.object_space = static_cast<char>(options_record->space);
  call.keep_results = 0;
  call.clear_change_marks = 1;
  call.frame_time = frame_time(camera_record);
  (void)inheritance;  // preprocessing takes no inheritance function
  if (!zt_scene_preprocess(&call)) zt_error("scene preprocessing failed");
  zt_debug("preprocessed %d boxes, %d leaf instances, %d lights", call.boxes, call.geometry_leaves, call.light_leaves);
  check_scene(root, options);
  zt_debug("leafinst tag = %d\n", call.geometry_list);
  for (Tag leaf = call.geometry_list; leaf != 0;) {
    const auto* instance = static_cast<const SceneInstance*>(zt_db_access(leaf));
    // The link to the next leaf is stored in the record itself, so the walk ends when a leaf
    // cannot be accessed.
    if (instance == nullptr) break;
    // Both tags are copied while the leaf is pinned, since the record must not be read after the
    // unpin below.
    const Tag next = instance->next_leaf, box_list = instance->result;
    if (box_list != 0) visit_boxes(box_list);
    zt_db_unpin(leaf);
    leaf = next;
  }
  // This takes the same call record that preprocessing filled in, and comes after the last box has
  // been visited.
  zt_scene_postprocess(&call);
  zt_db_unpin(camera);
  zt_db_unpin(options);
  return 1;
}

// Checks its arguments, has the API render call look at the named group, camera and options, and
// fetches their tags for gaplib_traverse_scene. The API's render data is released only after the
// traversal, which works on those tags. The result is 0 when a step fails.
int zt_gaplib_tesselate(GaplibBoxCallback box, char* group, char* camera, char* options) {
  ModuleScope scope(MOD_MAIN);
  if (box == nullptr) {
    zt_error("box callback missing");
    return 0;
  }
  box_callback = box;
  if (!named(group)) {
    zt_error("instgroup missing");
    return 0;
  }
  if (!named(camera)) {
    zt_error("camera missing");
    return 0;
  }
  if (!named(options)) {
    zt_error("options missing");
    return 0;
  }
  char* options_copy = copy(options);
  char* camera_copy = copy(camera);
  char* group_copy = copy(group);
  if (!zt_api_render(group_copy, camera_copy, options_copy, nullptr)) return 0;
  Tag root = 0, camera_instance = 0, camera_tag = 0, options_tag = 0;
  void* inheritance = nullptr;
  if (!zt_api_render_params(&root, &camera_instance, &camera_tag, &options_tag, &inheritance)) return 0;
  int result = gaplib_traverse_scene(root, camera_instance, camera_tag, options_tag, inheritance);
  zt_api_render_release();
  return result;
}

// Calls the shader, then follows its result from the group to the first instance and on to that
// instance's object. Both outputs are cleared first. When the result is 0, *object is 0 too, but
// *result may still hold what the shader made.
int zt_gaplib_call_geometry_shader(Tag* object, Tag* result, Tag camera_instance, Tag options, Tag function) {
  *result = 0;
  *object = 0;
  // The return value tells whether a state was opened here, and only then is it ended below.
  const int opened = phen_state_begin(0);
  zt_api_scope_begin(copy("gaplib"));
  phen_call_geometry_shader(result, camera_instance, options, 0, nullptr, function, 0);
  zt_api_scope_end();
  if (opened) phen_state_end();
  if (*result == 0) {
    zt_error("geometry shader produced no result");
    return 0;
  }
  zt_api_incremental(1);
  const char* group_name = zt_api_tag_lookup(*result);
  const char* camera_name = zt_api_tag_lookup(camera_instance);
  // The group is reopened by name to add the camera instance, so this step is left out when either
  // tag has no name.
  if (group_name != nullptr && camera_name != nullptr) {
    zt_api_instgroup_begin(copy(group_name));
    zt_api_instgroup_additem(copy(camera_name));
    zt_api_instgroup_end();
  }
  const auto* group = static_cast<const SceneGroup*>(zt_db_access(*result));
  if (group == nullptr) return 0;
  // The tags of the group's members lie directly behind the SceneGroup record, so group + 1 points
  // at the first. An empty group gives 0 and ends in the error below.
  const Tag first = group->kid_count > 0 ? reinterpret_cast<const Tag*>(group + 1)[0] : 0;
  int found = 0;
  if (first == 0 || zt_db_type(first) != SCENE_INSTANCE) {
    zt_error("tag of the group is not an instance");
  } else {
    const auto* instance = static_cast<const SceneInstance*>(zt_db_access(first));
    // The instance must hold the object directly; an instance of a group, for example, is reported
    // as an error.
    if (instance->item != 0 && zt_db_type(instance->item) == SCENE_OBJECT) {
      *object = instance->item;
      found = 1;
    } else {
      zt_error("tag of the instance is not an object");
    }
    zt_db_unpin(first);
  }
  zt_db_unpin(*result);
  return found;
}
