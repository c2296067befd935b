// Options, cameras, frames and the render call: the two elements every
// render needs besides the geometry, the names of what is rendered, and the
// incremental flag that every begin call consumes.
#include <cstring>

#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// These two records are what sets options and cameras apart in api_named_begin: the word for
// messages, the namespace, the element type and the numbers of its two warnings.
constexpr ApiNamedKind kOptions{"options", API_NS_OPTIONS, SCENE_OPTIONS, 12, 13};
constexpr ApiNamedKind kCamera{"camera", API_NS_CAMERA, SCENE_CAMERA, 14, 15};

// The type is checked so that an element already gone is not deleted again; the tag is cleared
// either way, which makes a second call do nothing.
void release_frame_element(Tag* tag) {
  if (!*tag) return;
  if (zt_db_type(*tag)) zt_scene_delete_one(*tag);
  *tag = 0;
}

}  // namespace

// Opens the element called name for editing, or creates it. An existing name is reused even
// without the incremental flag; with the flag, a missing name gives a warning and is then created.
// The element stays open until api_named_end gets the same tag pointer.
void* api_named_begin(const ApiNamedKind& k, char* name, Tag* tag, char** kept) {
  ApiContext* context = api_context();
  api_set_defining(context, 0, k.word, name);
  const int incremental = context->frame.incremental;
  // Cleared before anything can fail, so the flag affects this one begin call whatever its
  // outcome.
  context->frame.incremental = 0;
  char* scoped = zt_api_scope_apply(name);
  *tag = 0;
  int change = 'c';
  if (incremental) {
    if (api_symbol_lookup(tag, k.kind, scoped)) change = 'i';
    else zt_api_nwarning(k.undefined_warning, "undefined %s \"%s\"", k.word, scoped ? scoped : "");
  } else if (api_symbol_lookup_quiet(tag, k.kind, scoped)) {
    change = 'i';
  }
  if (change == 'i' && zt_db_type(*tag) != k.type) {
    // The name belongs to another kind of element: nothing is reused or made.
    zt_api_nwarning(k.redefinition_warning, "redefinition of %s \"%s\"", k.word, scoped);
    *tag = 0;
    api_free(scoped);
    api_set_defining(context, 1, nullptr, nullptr);
    return nullptr;
  }
  void* record;
  if (change == 'i') {
    record = zt_scene_edit(*tag);
  } else {
    record = zt_scene_create(tag, k.type);
    // If the name cannot be defined after all, the new record is closed and deleted, and the one
    // already registered under the name is edited in its place.
    if (scoped && !api_symbol_define(k.kind, scoped, *tag)) {
      zt_api_nwarning(k.redefinition_warning, "redefinition of %s \"%s\"", k.word, scoped);
      zt_scene_edit_end(*tag);
      zt_scene_delete(*tag);
      api_symbol_lookup_quiet(tag, k.kind, scoped);
      record = zt_scene_edit(*tag);
    }
  }
  api_notify(context, scoped, *tag, change);
  // With kept the scoped name passes to the caller, which zt_api_camera_end uses to resolve
  // references by name.
  if (kept) *kept = scoped;
  else api_free(scoped);
  return record;
}

// Clears the stored tag, so an end without a matching begin closes nothing and returns 0. Function
// declarations end through here as well.
Tag api_named_end(Tag* tag) {
  const Tag ended = *tag;
  if (ended) zt_scene_edit_end(ended);
  *tag = 0;
  api_set_defining(api_context(), 1, nullptr, nullptr);
  return ended;
}

// The flag waits for the next begin call that goes through api_named_begin. Setting it is refused
// inside a frame; clearing it is accepted there.
int zt_api_incremental(int flag) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  if (flag && context->frame.in_frame) {
    zt_api_nerror(21, "\"incremental\" inside frame ignored");
    return 0;
  }
  context->frame.incremental = flag;
  return 1;
}

SceneOptions* zt_api_options_begin(char* name) {
  ModuleScope scope(MOD_API);
  return static_cast<SceneOptions*>(api_named_begin(kOptions, name, &api_context()->frame.options_tag, nullptr));
}

Tag zt_api_options_end() {
  ModuleScope scope(MOD_API);
  return api_named_end(&api_context()->frame.options_tag);
}

SceneCamera* zt_api_camera_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  api_free(context->frame.camera_name);
  return static_cast<SceneCamera*>(api_named_begin(kCamera, name, &context->frame.camera_tag, &context->frame.camera_name));
}

Tag zt_api_camera_end() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  const Tag tag = api_named_end(&context->frame.camera_tag);
  // Comes after the camera has been closed, so references waiting for this name meet a finished
  // element.
  if (context->frame.camera_name) api_forward_ref_resolve(context, context->frame.camera_name);
  api_free(context->frame.camera_name);
  context->frame.camera_name = nullptr;
  return tag;
}

// Builds the chain from group to camera instance to camera. The group and the instance are closed
// at once, while the camera and options records handed out stay open for editing until
// zt_api_frame_end closes them.
int zt_api_frame_begin(SceneCamera** camera, SceneOptions** options) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiFrameState& f = context->frame;
  f.in_frame = 1;
  api_set_defining(context, 1, nullptr, nullptr);
  f.per_kind_namespaces = 1;
  // The group is sized from the previous frame with 20 to spare: after a frame with 100 members it
  // is created for 120.
  zt_scene_create(&f.group, SCENE_GROUP, f.last_member_count + 20, 0);
  zt_scene_edit_end(f.group);
  auto* options_record = static_cast<SceneOptions*>(zt_scene_create(&f.options, SCENE_OPTIONS));
  auto* camera_record = static_cast<SceneCamera*>(zt_scene_create(&f.camera, SCENE_CAMERA));
  zt_scene_create(&f.camera_instance, SCENE_INSTANCE, 0);
  zt_scene_edit_end(f.camera_instance);
  zt_scene_link(f.camera_instance, f.camera, 0);
  zt_scene_link(f.group, f.camera_instance, 0);
  zt_scene_check(f.options);
  zt_scene_check(f.camera);
  zt_scene_check(f.camera_instance);
  if (camera) *camera = camera_record;
  if (options) *options = options_record;
  api_notify(context, nullptr, f.group, 'c');
  return 1;
}

// Needs the camera instance made by zt_api_frame_begin and returns 0 without it. A singular matrix
// still gives 1, with a warning.
int zt_api_view_transform(const float* matrix) {
  ModuleScope scope(MOD_API);
  ApiFrameState& f = api_context()->frame;
  if (!f.camera_instance) return 0;
  auto* instance = static_cast<SceneInstance*>(zt_scene_edit(f.camera_instance));
  float inverse[16];
  if (zt_matrix_invert(inverse, matrix)) {
    // sizeof inverse is the 64 bytes of 16 floats; matrix is a pointer, so its own sizeof would
    // not do.
    std::memcpy(instance->local_to_world, matrix, sizeof inverse);
    std::memcpy(instance->world_to_local, inverse, sizeof inverse);
  } else {
    zt_api_nwarning(11, "ignoring singular view transform matrix");
    // Both directions are reset together, so that the two stored matrices remain inverses of each
    // other.
    zt_matrix_ident(instance->local_to_world);
    zt_matrix_ident(instance->world_to_local);
  }
  zt_scene_edit_end(f.camera_instance);
  return 1;
}

// Closes the records opened by zt_api_frame_begin and makes the frame's elements the ones to
// render. in_frame stays set until zt_api_render_release, so zt_api_render and a new incremental
// flag are still refused after this call.
int zt_api_frame_end() {
  ModuleScope scope(MOD_API);
  ApiFrameState& f = api_context()->frame;
  if (f.group) {
    auto* group = static_cast<SceneGroup*>(zt_db_access(f.group));
    f.last_member_count = group->kid_count;
    zt_db_unpin(f.group);
  }
  if (f.options) zt_scene_edit_end(f.options);
  if (f.camera) zt_scene_edit_end(f.camera);
  // Flushed after the edits have ended, so that the final contents are what gets flushed.
  for (Tag tag : {f.options, f.camera, f.camera_instance})
    if (tag) zt_db_flush(tag);
  zt_debug("frame parse complete");
  f.render_root = f.group;
  f.render_camera_instance = f.camera_instance;
  f.render_options = f.options;
  f.inheritance = nullptr;
  f.render_ready = 1;
  return 1;
}

// Selects the named elements to render; zt_api_render_params hands them out. The root, instance
// and options must exist with the right types, otherwise the three stored tags become 0. Inside a
// frame the stored tags are left alone, but render_ready is cleared there too.
int zt_api_render(char* root, char* camera_instance, char* options, char* inheritance) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiFrameState& f = context->frame;
  api_set_defining(context, 1, nullptr, nullptr);
  // Pending forward references are resolved before the lookups below.
  api_forward_ref_resolve(context, nullptr);
  f.render_ready = 0;
  f.inheritance = nullptr;
  char* names[4] = {zt_api_scope_apply(root), zt_api_scope_apply(camera_instance), zt_api_scope_apply(options),
                    zt_api_scope_apply(inheritance)};
  int result = 0;
  if (f.in_frame) {
    zt_api_nerror(22, "render command not allowed in frame");
  } else {
    Tag tags[3] = {};
    Tag found[3] = {};
    // Each lookup depends on the one before, so the first undefined name gives the one error
    // reported. The comma expression reports it and yields false.
    const bool looked_up = api_symbol_lookup(&found[0], API_NS_INSTGROUP, names[0]) ||
                           (zt_api_nerror(23, "undefined instgroup \"%s\"", names[0] ? names[0] : ""), false);
    const bool instance_found = looked_up && (api_symbol_lookup(&found[1], API_NS_INSTANCE, names[1]) ||
                                              (zt_api_nerror(24, "undefined camera instance \"%s\"",
                                                             names[1] ? names[1] : ""), false));
    const bool options_found = instance_found && (api_symbol_lookup(&found[2], API_NS_OPTIONS, names[2]) ||
                                                  (zt_api_nerror(25, "undefined options \"%s\"",
                                                                 names[2] ? names[2] : ""), false));
    if (options_found) {
      if (zt_db_type(found[0]) != SCENE_GROUP) zt_api_nerror(26, "\"%s\" is not an instgroup", names[0]);
      else if (zt_db_type(found[1]) != SCENE_INSTANCE) zt_api_nerror(27, "\"%s\" is not an instance", names[1]);
      else if (zt_db_type(found[2]) != SCENE_OPTIONS) zt_api_nerror(28, "\"%s\" is not an options element", names[2]);
      else std::memcpy(tags, found, sizeof tags), result = 1;
    }
    f.render_root = tags[0];
    f.render_camera_instance = tags[1];
    f.render_options = tags[2];
  }
  if (result) {
    f.render_ready = 1;
    // An undefined inheritance function leaves the pointer null and gives a warning, but the
    // render call still succeeds.
    if (names[3] && !(f.inheritance = zt_link_lookup(names[3])))
      zt_api_nwarning(16, "undefined inheritance function \"%s\"", names[3]);
  }
  for (char* name : names) api_free(name);
  return result;
}

// The output pointers may be null. They are filled before the checks, so values can be set even
// where the result is 0; without a camera instance, camera is not written.
int zt_api_render_params(Tag* root, Tag* camera_instance, Tag* camera, Tag* options, void** inheritance) {
  ModuleScope scope(MOD_API);
  ApiFrameState& f = api_context()->frame;
  if (root) *root = f.render_root;
  if (camera_instance) *camera_instance = f.render_camera_instance;
  if (options) *options = f.render_options;
  if (inheritance) *inheritance = f.inheritance;
  if (!f.render_camera_instance) {
    zt_api_nerror(154, "cannot render without camera instance");
    return 0;
  }
  auto* instance = static_cast<SceneInstance*>(zt_db_access(f.render_camera_instance));
  const Tag item = instance ? instance->item : 0;
  if (instance) zt_db_unpin(f.render_camera_instance);
  // The instance must hold a camera directly; any other item counts as no camera and clears
  // render_ready.
  const Tag found = item && zt_db_type(item) == SCENE_CAMERA ? item : 0;
  if (camera) *camera = found;
  if (!found) {
    f.render_ready = 0;
    zt_api_nerror(29, "camera instance does not instance a camera");
  }
  return f.render_ready;
}

// Drops the elements made by zt_api_frame_begin. After a render by name alone these tags are 0 and
// nothing is deleted.
void zt_api_render_release() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiFrameState& f = context->frame;
  release_frame_element(&f.group);
  release_frame_element(&f.camera);
  release_frame_element(&f.camera_instance);
  release_frame_element(&f.options);
  // The namespaces are released just for a frame, and clearing in_frame makes zt_api_render and
  // the incremental flag available again.
  if (f.in_frame) {
    api_frame_namespaces_release(context);
    f.in_frame = 0;
  }
}
