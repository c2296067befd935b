// Objects and object groups: the staging record the caller fills, one
// element per finished group (an object, or a merge group around it), and
// the object end that names the definition and stores its final element: the
// one group's element, or a group of one instance per group element.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/matrix.h"
#include "runtime/threadstate.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"

namespace {

// Merge groups from this epsilon on are merged as one piece.
constexpr double kMergeEpsilon = 0.001;
// Boxes thinner than this are widened by half of it on each side.
constexpr float kThinBox = 1e-4f;

// The values a caller gets for fields it leaves alone. The clearing must come first, as it would
// wipe the nonzero defaults set below.
void staging_defaults(SceneObject* object) {
  std::memset(object, 0, sizeof *object);
  object->shadow = object->reflection = object->refraction = object->finalgather = 2;
  object->transparency = 3;
  object->shadowmap = 1;
  object->min_samples = -128;
  object->max_samples = 127;
}

// Stands in for a missing name in messages, so that a null pointer does not reach their %s.
const char* object_name(const ApiObjectState& o) { return o.name ? o.name : "<none>"; }

// Level 0 means that no private level is set, and the element is left as created.
void apply_private_level(Tag tag) {
  if (const int level = api_context()->names.private_level) db_set_privatelevel(tag, level);
}

// Makes an instance without a matrix. Its edit is ended before the link, which works on the tag
// and not on the open pointer.
Tag new_instance(Tag item) {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_INSTANCE, 0);
  apply_private_level(tag);
  zt_scene_edit_end(tag);
  zt_scene_link(tag, item, 0);
  return tag;
}

// Adds at the tail, so that the instances of a many-group object follow the order in which its
// groups were finished. The count later decides the shape of the stored object.
void append_group(ApiObjectState& o, Tag tag) {
  auto* node = static_cast<ApiGroupNode*>(api_alloc(sizeof(ApiGroupNode)));
  node->tag = tag;
  if (o.last_group) o.last_group->next = node;
  else o.groups = node;
  o.last_group = node;
  ++o.group_count;
}

// Frees the group list; with `delete_elements` also the groups' elements,
// which nothing else refers to before the object end stores them.
void free_groups(ApiObjectState& o, bool delete_elements) {
  for (ApiGroupNode* node = o.groups; node;) {
    // The link is read before the node is freed.
    ApiGroupNode* next = node->next;
    if (delete_elements) zt_scene_delete(node->tag);
    api_free(node);
    node = next;
  }
  o.groups = o.last_group = nullptr;
  o.group_count = 0;
}

// A connection owns its two surface names and two curve names, so they are released with it.
void free_connections(ApiObjectState& o) {
  for (ApiConnection* c = o.connections; c;) {
    ApiConnection* next = c->next;
    for (int k = 0; k < 2; ++k) {
      api_free(c->surface[k]);
      api_free(c->curve[k]);
    }
    api_free(c);
    c = next;
  }
  o.connections = o.last_connection = nullptr;
  o.connection_count = 0;
}

// Fills the merge group's connection records from the names, now that the
// group's surfaces and curves have their indices.
void fill_connections(ApiObjectState& o, SceneGroup* group, Tag instance) {
  // The room was reserved from the same connection list when the merge group was created. This
  // must run before the group stores are reset, because the names are resolved against them.
  SceneGroupConnection* out = scene_group_connections(group);
  for (ApiConnection* c = o.connections; c; c = c->next) {
    SceneGroupConnection& record = out[group->connection_count++];
    for (int k = 0; k < 2; ++k) {
      record.instance[k] = instance;
      // The surface goes first, because its index is an input of the curve search. It holds -1
      // going into the lookup.
      record.surface[k] = -1;
      zt_api_surface_lookup(c->surface[k], nullptr, &record.surface[k]);
      record.curve[k] = api_curve_find(c->curve[k], record.surface[k], c->range[k]);
    }
    std::memcpy(record.range1, c->range[0], sizeof record.range1);
    std::memcpy(record.range2, c->range[1], sizeof record.range2);
  }
}

// What a group leaves behind, and what the next group begins with.
void reset_group_stores() {
  // Runs at group begin and at each way out of group end. Were kind_flags not cleared here, a
  // polygon group followed by a surface group would be taken for a mixed one.
  ApiGeometry* g = api_geometry();
  g->object.kind_flags = 0;
  free_connections(g->object);
  // The material set and the current polygon material, which api_poly_reset clears, have to go
  // together. api_object_add_material skips a tag equal to the current one, so clearing the set
  // alone would leave that material out of the next list.
  api_material_free(api_context());
  api_context()->material.has_null_material = 0;
  api_poly_reset();
  api_curve_defs_reset(g->curve, 1);
  api_spacecurve_group_clear(g->spacecurve);
  api_surface_defs_end(g->surface);
  api_vertices_reset();
  api_vectors_reset();
  api_approx_pending_free();
}

// Fills the new object element from the group's geometry. Result: 0 when
// the conversion fails.
int convert_group(SceneObject* object) {
  // Group end has already rejected groups with more than one kind, so the order of these tests
  // does not matter. A group with no geometry counts as converted and keeps its kind unset.
  const std::uint32_t kinds = api_geometry()->object.kind_flags;
  if (kinds & API_GROUP_POLYGONS) {
    object->kind = OBJECT_POLYGONS;
    return api_poly_group_end(object);
  }
  if (kinds & API_GROUP_SURFACES) {
    object->kind = OBJECT_FACES;
    return api_surfaces_to_faces(object);
  }
  if (kinds & API_GROUP_SPACECURVES) {
    object->kind = OBJECT_SPACECURVES;
    return api_spacecurve_group_end(object);
  }
  return 1;
}

// Wraps the group's object element in a merge group with one instance.
Tag make_merge_group(ApiObjectState& o, Tag object) {
  if (o.fine_approx)
    zt_api_nwarning(59, "'fine' approximation statement will be ignored in merge group %s", object_name(o));
  Tag tag = 0;
  // Room for one kid, the instance made below, and for one record per staged connection.
  auto* group = static_cast<SceneGroup*>(zt_scene_create(&tag, SCENE_GROUP, 1, o.connection_count));
  apply_private_level(tag);
  group->merge_epsilon = o.merge_epsilon;
  // A group can be wrapped without being merged. An epsilon of 0.0005 with no connections brings
  // control here but leaves merge at 0, while 0.001 or a single connection sets it.
  group->merge = o.merge_epsilon >= kMergeEpsilon || o.connection_count > 0;
  zt_scene_edit_end(tag);
  ApiContext* context = api_context();
  api_notify(context, nullptr, tag, 'c');
  const Tag instance = new_instance(object);
  zt_scene_link(tag, instance, 0);
  api_notify(context, nullptr, instance, 'c');
  // The group is opened a second time because its first edit had to end before the instance was
  // linked. The connection records need that instance's tag.
  fill_connections(o, static_cast<SceneGroup*>(zt_scene_edit(tag)), instance);
  zt_scene_edit_end(tag);
  return tag;
}

// The element kind and sizes of the stored object: kind, kids, connections.
struct FinalShape {
  int type;
  long kids;
  long connections;
};

FinalShape final_shape(const ApiObjectState& o) {
  // No groups means that the staging record itself describes the object, such as hair or boxes.
  if (o.group_count == 0) return {SCENE_OBJECT, 0, 0};
  if (o.group_count > 1) return {SCENE_GROUP, o.group_count, 0};
  const Tag only = o.groups->tag;
  if (zt_db_type(only) == SCENE_OBJECT) return {SCENE_OBJECT, 0, 0};
  auto* group = static_cast<SceneGroup*>(zt_db_access(only));
  // The capacities of the single merge group are repeated, so that the stored element has room for
  // a byte copy of it. A group with one kid and two connections gives {SCENE_GROUP, 1, 2}.
  const FinalShape shape{SCENE_GROUP, group->kid_capacity, group->connection_capacity};
  zt_db_unpin(only);
  return shape;
}

// Creates (or, for a name already defined, recreates) the object's element.
// Result: its tag, 0 when the end must fail.
Tag final_element(ApiObjectState& o, int incremental, const FinalShape& shape) {
  // The element is returned still open for editing, and the object end closes it.
  Tag tag = 0;
  if (incremental) {
    if (!o.name) {
      zt_api_nerror(68, "incremental object requires name");
      return 0;
    }
    // Recreating under the old tag keeps instances that refer to the object valid. If the name is
    // unknown, the code warns and goes on as for a new object.
    if (api_symbol_lookup(&tag, API_NS_OBJECT, o.name)) {
      zt_scene_recreate(tag, shape.type, shape.kids, shape.connections);
      return tag;
    }
    zt_api_nwarning(38, "undefined object \"%s\"", o.name);
  }
  zt_scene_create(&tag, shape.type, shape.kids, shape.connections);
  apply_private_level(tag);
  // A failed define means that the name is taken. The new element is then closed and deleted, and
  // the element that holds the name is recreated with the new shape, so existing references lead
  // to the new content.
  if (o.name && !api_symbol_define(API_NS_OBJECT, o.name, tag)) {
    zt_api_nwarning(39, "redefinition of object \"%s\"", o.name);
    zt_scene_edit_end(tag);
    zt_scene_delete(tag);
    api_symbol_lookup_quiet(&tag, API_NS_OBJECT, o.name);
    zt_scene_recreate(tag, shape.type, shape.kids, shape.connections);
  }
  return tag;
}

// Moves the one group's element into `tag` and deletes the emptied original.
void adopt_group(Tag tag, Tag only) {
  void* to = zt_scene_edit(tag);
  void* from = zt_scene_edit(only);
  // Both elements were made with the same shape. Taking the smaller size keeps the copy within
  // both of them in any case.
  const int size = std::min(zt_db_size(tag), zt_db_size(only));
  std::memcpy(to, from, static_cast<std::size_t>(size));
  // After the copy, both elements hold the same tags of lists and kids. Zeroing the original
  // leaves `tag` as their one holder before the original is deleted.
  std::memset(from, 0, static_cast<std::size_t>(zt_db_size(only)));
  zt_scene_edit_end(only);
  zt_scene_delete_one(only);
  zt_scene_edit_end(tag);
}

void fill_plain(SceneObject* object, const SceneObject& staging) {
  // The header copies the staging's tagged flag, so the clearing below has to follow it.
  api_object_header_fill(object);
  object->view_dependent = 0;
  object->tagged = 0;
  object->hardware = staging.hardware;
}

// Fills the stored element by the staging kind and the groups.
void fill_final(ApiObjectState& o, Tag tag) {
  const SceneObject& staging = o.staging;
  // The element from group end already has header and geometry, so nothing is taken from the
  // staging record here.
  if (o.group_count == 1) return adopt_group(tag, o.groups->tag);
  // Each group's element gets its own instance. `tag` is not opened for editing in this branch, as
  // the links work by tag.
  if (o.group_count > 1) {
    ApiContext* context = api_context();
    for (ApiGroupNode* node = o.groups; node; node = node->next) {
      const Tag instance = new_instance(node->tag);
      zt_scene_link(tag, instance, 0);
      api_notify(context, nullptr, instance, 'c');
    }
    return;
  }
  auto* object = static_cast<SceneObject*>(zt_scene_edit(tag));
  std::memset(object, 0, sizeof *object);  // a redefined element keeps nothing of before
  if (staging.kind == OBJECT_HAIR) {
    fill_plain(object, staging);
    object->kind = OBJECT_HAIR;
    // The hair part moves over as raw bytes, so list tags in it pass to the stored element. The
    // kind is set separately because the header fill does not copy it.
    std::memcpy(object->part_bytes, staging.part_bytes, sizeof(ObjectHairPart));
  } else if (staging.kind == OBJECT_BOXES) {
    api_object_header_fill(object);
    object->kind = OBJECT_BOXES;
    // Unlike the plain fill, boxes keep the tagged flag from the header and take view dependence
    // from the staging record.
    object->view_dependent = staging.view_dependent;
    object->boxes.box = staging.boxes.box;
    api_approx_list_build(object);
    // Boxes have no approximation of their own in the staging state and use the one given for
    // polygons.
    object->boxes.approx = api_geometry()->poly.approx;
    api_object_material_list(object);
  } else {
    // No groups and neither hair nor boxes: the element carries the header only, with its kind
    // left at 0 by the clearing.
    fill_plain(object, staging);
  }
  zt_scene_edit_end(tag);
}

// Gives a named object its own instance, joined to the auto-instance group.
Tag auto_instance(ApiObjectState& o, Tag object) {
  char name[520];
  // An object "chair" gets the instance name "*chair_inst". The longest result is 1 + 504 + 5
  // characters and the terminator, 511 bytes, which fits the buffer.
  std::snprintf(name, sizeof name, "*%.*s_inst", 504, o.name);
  Tag tag = 0;
  auto* instance = static_cast<SceneInstance*>(zt_scene_create(&tag, SCENE_INSTANCE, 0));
  apply_private_level(tag);
  // A name clash only warns. The instance is still finished, linked and returned.
  if (!api_symbol_define(API_NS_INSTANCE, name, tag)) zt_api_nwarning(40, "cannot auto-create instance name \"%s\"", name);
  if (o.has_matrix) {
    std::memcpy(instance->world_to_local, o.matrix, sizeof o.matrix);
    // The caller's matrix is taken as world to local, and its inverse gives the other direction.
    // Without a matrix both fields stay as created.
    zt_matrix_invert(instance->local_to_world, o.matrix);
  }
  zt_scene_edit_end(tag);
  if (o.auto_group) zt_scene_link(o.auto_group, tag, 0);
  zt_scene_link(tag, object, 0);
  api_notify(api_context(), name, tag, 'c');
  return tag;
}

// Sorts the two corners axis by axis, so a box given as 5 to 2 becomes 2 to 5 on that axis alone.
void order_box(float* min, float* max) {
  for (int axis = 0; axis < 3; ++axis)
    if (min[axis] > max[axis]) std::swap(min[axis], max[axis]);
}

// Tells a given box from one left at its defaults: six zeros count as not given.
bool any_nonzero(const float* values, int n) {
  return std::any_of(values, values + n, [](float v) { return v != 0; });
}

}  // namespace

ApiGeometry* api_geometry() {
  ApiContext* context = api_context();
  if (!context->geometry) {
    // The record is stored in the context before it is set up, so a call back into this function
    // during the vector reset finds it instead of creating a second one.
    context->geometry = static_cast<ApiGeometry*>(api_alloc(sizeof(ApiGeometry)));
    ApiVertexState& v = context->geometry->vertex;
    // The header pointer refers to the scratch header inside the same record, so the record must
    // not be moved or copied byte by byte.
    v.header = &v.scratch;
    v.lookup_chunk_number = -1;
    api_vectors_reset();
  }
  return context->geometry;
}

void api_geometry_free(ApiContext* context) {
  ApiGeometry* g = context->geometry;
  if (!g) return;
  // Elements of finished groups are deleted too, since an object that was not ended has not stored
  // them anywhere.
  free_groups(g->object, true);
  free_connections(g->object);
  api_free(g->object.name);
  api_approx_nodes_free(g->object);
  api_poly_free(g->poly);
  api_curve_defs_reset(g->curve, 2);
  api_basis_names_reset(g->curve, 2);
  api_spacecurve_group_clear(g->spacecurve);
  api_surface_defs_end(g->surface);
  api_vertices_free(g->vertex);
  api_vectors_free(g->vertex);
  api_free(g);
  // With the pointer cleared, the next api_geometry call for this context builds a new record.
  context->geometry = nullptr;
}

SceneObject* zt_api_object_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiObjectState& o = api_geometry()->object;
  // A begin without an end before it drops the unfinished object: its group elements are deleted
  // and its name is freed.
  if (o.open) {
    free_groups(o, true);
    api_free(o.name);
  }
  api_set_defining(context, 0, "object", name);
  o.name = zt_api_scope_apply(name);
  staging_defaults(&o.staging);
  o.view_dependent_approx = o.fine_approx = 0;
  o.has_matrix = 0;
  o.open = 1;
  api_basis_names_reset(api_geometry()->curve, 1);
  zt_api_basis_list_clear();
  // The caller writes into this shared record until the object end. The next begin resets it, so
  // the pointer is not to be kept across objects.
  return &o.staging;
}

int zt_api_object_matrix(const float* matrix) {
  ModuleScope scope(MOD_API);
  ApiObjectState& o = api_geometry()->object;
  // The matrix is used only for the automatic instance. Without that mode there is nothing to
  // attach it to, and the call stores nothing.
  if (!o.auto_instance) {
    zt_api_nwarning(36, "ignoring matrix of object %s, use instance", object_name(o));
    return 0;
  }
  std::memcpy(o.matrix, matrix, sizeof o.matrix);
  o.has_matrix = 1;
  return 1;
}

int zt_api_object_group_begin(double merge_epsilon) {
  ModuleScope scope(MOD_API);
  ApiObjectState& o = api_geometry()->object;
  o.merge_epsilon = merge_epsilon;
  o.group_open = 1;
  o.fine_approx = 0;
  // The reset must come before the begin calls below, as it would clear the stores they set up.
  reset_group_stores();
  api_spacecurve_group_begin();
  api_surface_defs_begin();
  // Read once here, so the caller has to set the tagged flag in the staging record before the
  // group begins.
  api_context()->material.tagged_object = o.staging.tagged;
  return 1;
}

// Takes over the four names and copies the ranges. Names are resolved at group end, so a
// connection may come before the surfaces it joins. It has to come after group begin, whose reset
// frees staged connections.
int zt_api_object_group_connection(char* surface1, char* curve1, const double* range1, char* surface2, char* curve2,
                                   const double* range2) {
  ModuleScope scope(MOD_API);
  ApiObjectState& o = api_geometry()->object;
  auto* c = static_cast<ApiConnection*>(api_alloc(sizeof(ApiConnection)));
  c->surface[0] = surface1;
  c->curve[0] = curve1;
  c->surface[1] = surface2;
  c->curve[1] = curve2;
  std::memcpy(c->range[0], range1, sizeof c->range[0]);
  std::memcpy(c->range[1], range2, sizeof c->range[1]);
  if (o.last_connection) o.last_connection->next = c;
  else o.connections = c;
  o.last_connection = c;
  ++o.connection_count;
  return 1;
}

int zt_api_object_group_end() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiObjectState& o = api_geometry()->object;
  o.group_open = 0;
  // Each kind of geometry sets one bit. Polygons and surfaces together give a count of 2, and the
  // group is dropped before any element is created.
  if (std::popcount(o.kind_flags) > 1) {
    zt_api_nerror(69,
                  "illegal mixed-type group in object %s, can't mix polys, surfaces, space curves, and subdiv surfs",
                  object_name(o));
    reset_group_stores();
    return 0;
  }
  Tag tag = 0;
  auto* object = static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT));
  apply_private_level(tag);
  // The header goes in before the conversion, which then sets the kind and the view dependence on
  // top of it.
  api_object_header_fill(object);
  api_object_material_list(object);
  api_approx_list_build(object);
  const int converted = convert_group(object);
  // The edit ends on both outcomes, so that a failed element is closed before it is deleted.
  zt_scene_edit_end(tag);
  if (!converted) {
    zt_scene_delete(tag);
    reset_group_stores();
    return 0;
  }
  api_notify(context, nullptr, tag, 'c');
  // A nonzero epsilon or any connection asks for the merge group. It is built before the reset
  // because it still needs the staged connections and the surface and curve names.
  append_group(o, o.merge_epsilon != 0 || o.connections ? make_merge_group(o, tag) : tag);
  reset_group_stores();
  return 1;
}

Tag zt_api_object_end() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiObjectState& o = api_geometry()->object;
  if (o.group_open) {
    zt_api_nwarning(66, "unclosed object group in object \"%s\"", object_name(o));
    // An open group is finished for the caller, so its geometry still becomes part of the object.
    zt_api_object_group_end();
  }
  const int incremental = context->frame.incremental;
  // The flag serves one object. Clearing it before any failure can return keeps it from applying
  // to the next one.
  context->frame.incremental = 0;
  Tag tag = final_element(o, incremental, final_shape(o));
  if (tag) {
    // Closed here because the fill opens the element again, or links to it by tag.
    zt_scene_edit_end(tag);
    fill_final(o, tag);
    // The box comes after the fill, which overwrites the element's content. It also picks up
    // bounds that the caller wrote after the groups had ended.
    api_object_box_apply(tag);
    // The elements now belong to the stored object or were moved into it, so only the list nodes
    // go.
    free_groups(o, false);
    api_notify(context, o.name, tag, incremental ? 'i' : 'c');
    const Tag object = tag;
    // The caller then receives the instance instead of the object.
    if (o.auto_instance && o.name) tag = auto_instance(o, object);
    // References made before the object was defined are resolved only now, when the element is
    // complete.
    if (o.name) api_forward_ref_resolve(context, o.name);
  } else {
    // Nothing was stored, so the groups' elements are deleted with their list.
    free_groups(o, true);
  }
  api_free(o.name);
  o.name = nullptr;
  o.open = 0;
  api_approx_pending_free();
  zt_api_basis_list_clear();
  api_basis_names_reset(api_geometry()->curve, 2);
  api_curve_defs_reset(api_geometry()->curve, 2);
  api_set_defining(context, 1, nullptr, nullptr);
  return tag;
}

// Copies the caller's settings into a new object element. Kind and view dependence are left to the
// code that knows the geometry.
void api_object_header_fill(SceneObject* object) {
  const ApiObjectState& o = api_geometry()->object;
  const SceneObject& s = o.staging;
  object->visible = s.visible;
  object->shadow = s.shadow;
  object->shadowmap = s.shadowmap;
  object->reflection = s.reflection;
  object->refraction = s.refraction;
  object->transparency = s.transparency;
  object->hardware = s.hardware;
  object->select = s.select;
  object->tagged = s.tagged;
  object->caustic = s.caustic;
  object->globillum = s.globillum;
  object->finalgather = s.finalgather;
  object->finalgather_file = s.finalgather_file;
  object->label = s.label;
  object->userdata = s.userdata;
  // The sign is dropped, so -0.5 is stored as 0.5.
  object->max_displace = std::fabs(s.max_displace);
  object->ray_offset = s.ray_offset;
  std::memcpy(object->bbox_min, s.bbox_min, sizeof s.bbox_min);
  std::memcpy(object->bbox_max, s.bbox_max, sizeof s.bbox_max);
  std::memcpy(object->motion_min, s.motion_min, sizeof s.motion_min);
  std::memcpy(object->motion_max, s.motion_max, sizeof s.motion_max);
  object->min_samples = s.min_samples;
  object->max_samples = s.max_samples;
  object->face = s.face;
  // Comes from the group state and not from the staging record, since an approximation call during
  // the group decides it.
  object->fine_approx = static_cast<std::uint8_t>(o.fine_approx);
  order_box(object->bbox_min, object->bbox_max);
}

// Walks through instances and groups down to the objects and gives each of them the staging box.
// In an object of several groups, each part therefore gets the bounds of the whole.
void api_object_box_apply(Tag tag) {
  const int type = zt_db_type(tag);
  if (type == SCENE_INSTANCE) {
    auto* instance = static_cast<SceneInstance*>(zt_db_access(tag));
    const Tag item = instance->item;
    zt_db_unpin(tag);
    if (item) api_object_box_apply(item);
    return;
  }
  if (type == SCENE_GROUP) {
    auto* group = static_cast<SceneGroup*>(zt_db_access(tag));
    const int kids = group->kid_count;
    const Tag* kid = scene_group_kids(group);
    for (int i = 0; i < kids; ++i) api_object_box_apply(kid[i]);
    // `kid` points into the pinned group, so the pin is held until the recursion is done.
    zt_db_unpin(tag);
    return;
  }
  if (type != SCENE_OBJECT) return;
  const SceneObject& s = api_geometry()->object.staging;
  auto* object = static_cast<SceneObject*>(zt_scene_edit(tag));
  std::memcpy(object->bbox_min, s.bbox_min, sizeof s.bbox_min);
  std::memcpy(object->bbox_max, s.bbox_max, sizeof s.bbox_max);
  std::memcpy(object->motion_min, s.motion_min, sizeof s.motion_min);
  std::memcpy(object->motion_max, s.motion_max, sizeof s.motion_max);
  order_box(object->bbox_min, object->bbox_max);
  // A box of six zeros counts as not given and is not widened.
  if (any_nonzero(object->bbox_min, 3) || any_nonzero(object->bbox_max, 3)) {
    for (int axis = 0; axis < 3; ++axis) {
      // A flat polygon with z from 0 to 0 gets z from -0.00005 to 0.00005, while axes with enough
      // extent keep their values.
      if (object->bbox_max[axis] - object->bbox_min[axis] >= kThinBox) continue;
      object->bbox_min[axis] -= kThinBox / 2;
      object->bbox_max[axis] += kThinBox / 2;
    }
  }
  if (any_nonzero(object->motion_min, 3) || any_nonzero(object->motion_max, 3)) object->motion_box = 1;
  zt_scene_edit_end(tag);
}
