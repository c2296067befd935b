// Materials: the begin and end calls with the shared parameters of
// unnamed-parameter slots and the check of the shaders' result types, the
// lookup of a material by name, tag lists, and the set of materials an
// object's polygons and surfaces use.
#include <cstring>

#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// Builds material elements and tracks which materials an object uses. The begin call opens a named
// element through its tag slot in the API context. The end call reads that slot, lets some shader
// slots share the material call's parameters, checks the shaders' result types and closes the
// element. Lookup turns a scoped name into a tag and also accepts a shader call whose declaration
// returns a material. While a group is staged, tags gather in a set in the same context state, and
// building the object's material list writes them out and empties the set.
constexpr ApiNamedKind kMaterial{"material", API_NS_MATERIAL, SCENE_MATERIAL, 33, 34};
constexpr int kTypeColor = 4;
constexpr int kTypeScalar = 2;
constexpr int kTypeStruct = 12;
constexpr int kTypeMaterial = 15;

// A slot whose call names no parameter shares the material call's block.
void share_parameters(Tag material_call, Tag slot) {
  // The material's own call can also sit in another slot. It is skipped because it would be copied
  // onto itself.
  if (!slot || slot == material_call || zt_db_type(slot) != SCENE_FUNC) return;
  auto* call = static_cast<SceneFunction*>(zt_db_access(slot));
  const bool unnamed = call->no_param_named;
  zt_db_unpin(slot);
  if (!unnamed) return;
  auto* source = static_cast<SceneFunction*>(zt_db_access(material_call));
  // A nonzero indirect_size means the parameter block is followed by a second one of equal length,
  // and both are copied. With param_size 48 that makes 96 bytes.
  const int size = source->param_size, copies = source->indirect_size ? 2 : 1;
  auto* target = static_cast<SceneFunction*>(zt_scene_edit(slot));
  target->doubled = source->doubled;
  zt_db_unpin(slot);
  // The pointer is taken anew from the grow call, and the one from the edit above is not used past
  // this point.
  target = static_cast<SceneFunction*>(zt_scene_growedit(slot, size));
  target->indirect_function = material_call;
  target->param_size = size;
  target->indirect_size = source->indirect_size;
  std::memcpy(target + 1, source + 1, static_cast<std::size_t>(size * copies));
  // The source stays pinned until its bytes are copied, since `source` points into the element.
  zt_db_unpin(material_call);
  zt_scene_edit_end(slot);
}

void check_result(const char* word, Tag slot, const char* material, bool scalar_allowed) {
  if (!slot || zt_db_type(slot) != SCENE_FUNC) return;
  auto* call = static_cast<SceneFunction*>(zt_db_access(slot));
  const Tag decl_tag = call->declaration;
  zt_db_unpin(slot);
  if (!decl_tag || zt_db_type(decl_tag) != SCENE_FUNCDECL) return;
  auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(decl_tag));
  const int type = decl->result_type;
  // A struct passes on its declaration string alone, whatever its size. Otherwise the result must
  // fit in 16 bytes and be a color, or a scalar where allowed: a 16-byte color passes and a
  // 20-byte one does not.
  const bool accepted = (type == kTypeStruct && scene_funcdecl_string(decl)[1] == 'c') ||
                        (decl->result_size <= 16 && (type == kTypeColor || (scalar_allowed && type == kTypeScalar)));
  if (!accepted) {
    const ApiTypeInfo* info = zt_api_get_typeinfo(type);
    // This only warns, and the slot keeps its shader. The declaration is unpinned afterwards
    // because the message reads its name.
    zt_api_nwarning(42, "%s shader \"%s\" in material \"%s\" returns a %s, expected color%s", word, decl->name,
                    material ? material : "", info ? info->name : "?", scalar_allowed ? " or scalar" : "");
  }
  zt_db_unpin(decl_tag);
}

// Tree-walk callback. `data` is the address of a write cursor, which moves on by one tag per key,
// so the walk fills an array in tree order.
int add_key(const void* key, void*, void* data) {
  Tag** out = static_cast<Tag**>(data);
  std::memcpy(*out, key, sizeof(Tag));
  ++*out;
  return 1;
}

}  // namespace

SceneMaterial* zt_api_material_begin(char* name) {
  ModuleScope scope(MOD_API);
  return static_cast<SceneMaterial*>(api_named_begin(kMaterial, name, &api_context()->material.tag, nullptr));
}

Tag zt_api_material_end() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  const Tag tag = context->material.tag;
  if (!tag) return 0;
  auto* m = static_cast<SceneMaterial*>(zt_db_access(tag));
  // Sharing comes before the type checks and covers just these three slots. The other slots keep
  // their own parameters.
  if (m->material)
    for (Tag slot : {m->photon, m->shadow, m->hardware}) share_parameters(m->material, slot);
  const char* name = zt_api_tag_lookup(tag);
  const struct {
    const char* word;
    Tag slot;
  } slots[] = {{"material", m->material}, {"displace", m->displacement}, {"shadow", m->shadow},
               {"volume", m->volume},     {"environment", m->environment}, {"photon", m->photon},
               {"photonvol", m->photon_volume}, {"hardware", m->hardware}};
  // The displacement slot alone may return a scalar.
  for (const auto& s : slots) check_result(s.word, s.slot, name, std::strcmp(s.word, "displace") == 0);
  zt_db_unpin(tag);
  return api_named_end(&context->material.tag);
}

Tag zt_api_material_lookup(char* name) {
  ModuleScope scope(MOD_API);
  char* scoped = zt_api_scope_apply(name);
  Tag tag = 0;
  // An empty scoped name gives 0 without a message, unlike an undefined name or one of the wrong
  // kind.
  if (!scoped || !*scoped) {
    api_free(scoped);
    return 0;
  }
  if (!api_symbol_lookup(&tag, API_NS_MATERIAL, scoped)) {
    zt_api_nerror(66, "undefined material \"%s\"", scoped);
  } else if (zt_db_type(tag) != SCENE_MATERIAL) {
    // A call to a shader that itself returns a material may stand where a material is expected.
    // Its tag is then returned unchanged.
    bool material_call = false;
    if (zt_db_type(tag) == SCENE_FUNC) {
      auto* call = static_cast<SceneFunction*>(zt_db_access(tag));
      const Tag decl = call->declaration;
      zt_db_unpin(tag);
      if (decl && zt_db_type(decl) == SCENE_FUNCDECL) {
        material_call = static_cast<SceneFuncDecl*>(zt_db_access(decl))->result_type == kTypeMaterial;
        zt_db_unpin(decl);
      }
    }
    if (!material_call) {
      zt_api_nerror(67, "\"%s\" is not a material", scoped);
      tag = 0;
    }
  }
  api_free(scoped);
  return tag;
}

Tag zt_api_taglist(ztDlist* list) {
  ModuleScope scope(MOD_API);
  Tag tag = 0;
  // Other lists, empty ones and null give tag 0. The list is handed to the delete call either way,
  // so the caller must not use it again.
  if (list && list->type == 7 && list->count > 0) {
    auto* tags = static_cast<Tag*>(zt_scene_create(&tag, SCENE_TAG, list->count));
    std::memcpy(tags, list->data, sizeof(Tag) * static_cast<std::size_t>(list->count));
    zt_scene_edit_end(tag);
  }
  zt_api_dlist_delete(list);
  return tag;
}

void api_object_add_material(Tag tag) {
  ApiMaterialState& m = api_context()->material;
  if (m.tagged_object) return;
  if (!m.set) m.set = lib_tree_create(nullptr, LIBTREE_UNIQUE, sizeof(Tag), 0);
  // The null material is kept as a flag, not as a key. A tag equal to the current polygon material
  // is already in the set, so runs of polygons with one material skip the tree.
  if (!tag) m.has_null_material = 1;
  else if (tag != m.poly_material) lib_tree_insert(m.set, &tag, nullptr);
}

void api_object_material_list(SceneObject* object) {
  ApiMaterialState& m = api_context()->material;
  const int count = m.set ? static_cast<int>(lib_tree_count(m.set)) : 0;
  object->tag_array = 0;
  object->tag_count = 0;
  if (count > 0) {
    // A null material takes entry 0 and the walk starts behind it. Two materials and a null give
    // three entries, with the tags at 1 and 2. A null alone makes no list.
    const int entries = count + (m.has_null_material ? 1 : 0);
    Tag list = 0;
    auto* tags = static_cast<Tag*>(zt_scene_create(&list, SCENE_TAG, entries));
    Tag* next = tags + (m.has_null_material ? 1 : 0);
    if (m.has_null_material) tags[0] = 0;
    lib_tree_walk(m.set, add_key, &next);
    zt_scene_edit_end(list);
    object->tag_array = list;
    object->tag_count = entries;
    lib_tree_destroy(m.set, 1);
  }
  // Cleared even when no list was made, so that the flag does not reach the next object.
  m.has_null_material = 0;
}

void api_material_free(ApiContext* context) {
  if (context->material.set) lib_tree_destroy(context->material.set, 0);
  context->material.set = nullptr;
}
