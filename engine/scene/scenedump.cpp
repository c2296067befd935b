// Diagnostic walks over the element graph below a tag: the dump (one info
// line per element, indented by depth), the check (every element's check
// handler, with the path to each element that fails) and the report of a
// leaf instance made by preprocessing. Both walks follow the same
// sub-elements of each kind, listed in one place.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {

// Walks elements by tag, depth first, and reports through zt_info and zt_error. The dump and the
// check share one pattern: pin an element with zt_db_access, report on it, let children() copy its
// sub-element tags and labels into a vector, unpin it, then recurse over that vector. Since the
// tags are copied first, the element's pin is not held while its walk goes deeper. Neither walk
// remembers where it has been, so an element shared by several parents is visited once per path
// that reaches it. The dump reads its level of detail from a file-wide variable that zt_scene_dump
// sets before starting.
constexpr int kUserDataShown = 100;
// With at most 100 bytes and 20 per line, user data takes up to five lines, the first of which is
// the element's own line.
constexpr int kUserDataPerLine = 20;

// Below 3, the walk stops at types that shown_below_verbose() rejects. From 2 on, a line also gets
// the data address and details(), and from 4 on null tags get a line too.
int dump_verbosity = 0;

// The label is an owned string because several cases in children() build it in a local buffer that
// is gone by the time the walk recurses.
struct Child {
  std::string label;
  Tag tag;
};

void add(std::vector<Child>* out, const char* label, Tag tag) { out->push_back({label, tag}); }

// Longer text is cut at 63 characters. For example, 12 with "polys: " gives "12 polys: ".
std::string counted(int count, const char* label) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %s", count, label);
  return text;
}

// Appends to `out` without clearing it. Kinds without a case of their own contribute no geometry
// lists, and at most the user data added at the end.
void object_children(const SceneObject* o, bool dump, std::vector<Child>* out) {
  switch (o->kind) {
    case OBJECT_POLYGONS: {
      const ObjectPolygonsPart& p = o->polygons;
      if (dump) {
        out->push_back({counted(p.polygons, "polys: "), p.poly_list});
        out->push_back({counted(p.indices, "indices: "), p.index_list});
        out->push_back({counted(p.vertices, "verts: "), p.vertex_list});
        out->push_back({counted(0, "vectors: "), p.vector_list});
      } else {
        add(out, "poly list", p.poly_list), add(out, "index list", p.index_list);
        add(out, "vertex list", p.vertex_list), add(out, "vector list", p.vector_list);
      }
      break;
    }
    case OBJECT_FACES: {
      // Counts, tags and both label rows are parallel arrays, so a new list has to go in at the
      // same position in each.
      const ObjectFacesPart& f = o->faces;
      const char* labels[2][7] = {{"face list", "surface list", "curve list", "specpnt list", "srf scal list",
                                   "crv scal list", "basis list"},
                                  {"faces: ", "surfaces: ", "curves: ", "specpnts: ", "sscalars: ", "cscalars: ",
                                   "basis list: "}};
      const int counts[6] = {f.faces, f.surfaces, f.curves, f.specpoints, f.surface_scalars, f.curve_scalars};
      const Tag tags[7] = {f.face_list, f.surface_list, f.curve_list, f.specpoint_list, f.surface_scalar_list,
                           f.curve_scalar_list, f.basis_list};
      // The bool picks the row: false gives the plain check labels, true the dump labels. The
      // first six lists have a count in the dump, so 12 faces read "12 faces: ", while the basis
      // list at index 6 has none and uses its label as it stands.
      for (int i = 0; i < 7; ++i)
        out->push_back({dump && i < 6 ? counted(counts[i], labels[1][i]) : labels[dump][i], tags[i]});
      break;
    }
    case OBJECT_BOXES:
      add(out, dump ? "boxes: " : "boxes", o->boxes.box);
      break;
    case OBJECT_SPACECURVES: {
      const ObjectSpaceCurvesPart& s = o->spacecurves;
      const char* labels[2][5] = {{"spacecrv list", "curve list", "specpnt list", "crv scal list", "basis list"},
                                  {"spacecrvs: ", "curves: ", "specpnts: ", "cscalars: ", "basis list: "}};
      const int counts[4] = {s.spacecurves, s.curves, s.specpoints, s.curve_scalars};
      const Tag tags[5] = {s.spacecurve_list, s.curve_list, s.specpoint_list, s.curve_scalar_list, s.basis_list};
      // Same scheme as for faces, with four counted lists and the basis list last.
      for (int i = 0; i < 5; ++i)
        out->push_back({dump && i < 4 ? counted(counts[i], labels[1][i]) : labels[dump][i], tags[i]});
      break;
    }
    case OBJECT_PLACEHOLDER:
      // An unset placeholder object is left out here, so it gives no null line even at the highest
      // verbosity, unlike the other empty slots.
      if (o->placeholder.object) add(out, dump ? "placeholder for: " : "placeholder for", o->placeholder.object);
      break;
    default:
      break;
  }
  // Only the dump goes on into an object's user data. The check does not reach it from here.
  if (dump) add(out, "user data: ", o->userdata);
}

// The sub-elements a walk follows, with their labels (dump labels end in ": ").
void children(Tag tag, int type, const void* data, bool dump, std::vector<Child>* out) {
  // The suffix keeps one set of words for both walks: "shader: " is put before a dump line,
  // "shader" goes into the check's "(shader of parent)".
  const char* s = dump ? ": " : "";
  auto label = [&](const char* word) { return std::string(word) + s; };
  switch (type) {
    case SCENE_FUNC: {
      auto* f = static_cast<const SceneFunction*>(data);
      out->push_back({label("decl"), f->declaration});
      out->push_back({label("indirect"), f->indirect_function});
      // Functions chained by `next` are followed by recursion, so each further function in the
      // chain appears one level deeper.
      out->push_back({label("next"), f->next_function});
      break;
    }
    case SCENE_MATERIAL: {
      auto* m = static_cast<const SceneMaterial*>(data);
      const Tag slots[] = {m->material, m->displacement, m->shadow, m->volume, m->environment, m->contour,
                           m->photon, m->photon_volume};
      const char* words[] = {"shader", "displace", "shadow", "volume", "environment", "contour", "photon", "photonvol"};
      // The check follows the first five slots only. Contour, photon and photon volume, at index 5
      // to 7, are followed by the dump alone, so the order of the two arrays decides what gets
      // checked.
      for (int i = 0; i < (dump ? 8 : 5); ++i) out->push_back({label(words[i]), slots[i]});
      break;
    }
    case SCENE_LIGHT:
      out->push_back({label("shader"), static_cast<const SceneLight*>(data)->light_shader});
      break;
    case SCENE_CAMERA: {
      auto* c = static_cast<const SceneCamera*>(data);
      out->push_back({label("volume"), c->volume});
      out->push_back({label("environment"), c->environment});
      out->push_back({label("lens"), c->lens});
      break;
    }
    case SCENE_OBJECT:
      object_children(static_cast<const SceneObject*>(data), dump, out);
      break;
    case SCENE_BOX:
      out->push_back({label("next"), static_cast<const SceneBox*>(data)->reference});
      break;
    case SCENE_INSTANCE: {
      auto* i = static_cast<const SceneInstance*>(data);
      out->push_back({label("material"), i->material});
      out->push_back({label("decl"), i->param_decl});
      out->push_back({label("item"), i->item});
      out->push_back({label("boxes"), i->result});
      // The parent tag leads back up the graph: in a leaf made by preprocessing it is the DAG
      // instance the leaf came from, whose own item is then walked as well. `next` likewise runs
      // on through the list of leaves.
      out->push_back({label("parent"), i->parent});
      out->push_back({label("next"), i->next_leaf});
      break;
    }
    case SCENE_GROUP: {
      // The cast is there for scene_group_kids(), which takes a non-const group. The kids are only
      // read here.
      auto* g = const_cast<SceneGroup*>(static_cast<const SceneGroup*>(data));
      for (int k = 0; k < g->kid_count; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "kid %d%s", k, s);
        out->push_back({text, scene_group_kids(g)[k]});
      }
      break;
    }
    case SCENE_USERDATA: {
      auto* u = static_cast<const SceneUserData*>(data);
      // The declaration comes first in the dump and last in the check. The order in the vector is
      // the order in which the walk visits them.
      if (dump) out->push_back({"declaration: ", u->declaration});
      out->push_back({label("next"), u->next});
      if (!dump) out->push_back({"declaration", u->declaration});
      break;
    }
    case SCENE_SPLITOBJECT: {
      auto* split = static_cast<const SceneSplitObject*>(data);
      for (int k = 0; k < split->count; ++k) {
        const float* b = split->entries[k].bbox;
        char text[160];
        // Only the dump label carries the index and the six box values. In the check, the entries
        // share the label "subtag", so the path to a failing one does not tell which entry it was.
        if (dump) std::snprintf(text, sizeof text, "#%d: motion box (%g %g %g) (%g %g %g): ", k, b[0], b[1], b[2], b[3], b[4], b[5]);
        else std::snprintf(text, sizeof text, "subtag");
        out->push_back({text, split->entries[k].box});
      }
      break;
    }
    // Types not listed end the walk, as nothing is added. No case needs the tag, and the cast
    // keeps the compiler from warning about that.
    default:
      (void)tag;
      break;
  }
}

// The details of the dump line; user data adds continuation lines to `more`.
std::string details(int type, const void* data, int size, std::vector<std::string>* more) {
  // Starts empty, so a type without a case adds nothing to the dump line. Each snprintf is bounded
  // by the buffer, so a long name is cut and not written past the end.
  char text[512] = "";
  switch (type) {
    case SCENE_FUNCDECL: {
      auto* d = static_cast<const SceneFuncDecl*>(data);
      std::snprintf(text, sizeof text, ": \"%s\", type %d, declsize %d, version %d, %d subtags", d->name, d->kind,
                    d->string_size, d->version, d->subtags);
      break;
    }
    case SCENE_FUNC: {
      auto* f = static_cast<const SceneFunction*>(data);
      const char* kinds[] = {"C shader", "phenomenon", "C shader + req", "output file", "user data"};
      // The kind is tested against the table's five names before it is used as an index; other
      // values print "?".
      std::snprintf(text, sizeof text, ": %s, parm size %d, label %d",
                    f->function_type >= 0 && f->function_type < 5 ? kinds[f->function_type] : "?", f->param_size,
                    static_cast<int>(f->label));
      break;
    }
    case SCENE_MATERIAL:
      std::snprintf(text, sizeof text, ":%s", static_cast<const SceneMaterial*>(data)->opaque ? " opaque" : "");
      break;
    case SCENE_CAMERA: {
      auto* c = static_cast<const SceneCamera*>(data);
      std::snprintf(text, sizeof text, ": frame %d, resolution %d %d, focal %g, aperture %g, clip %g %g%s", 0,
                    c->x_resolution, c->y_resolution, c->focal, c->aperture, c->near_clip, c->far_clip,
                    c->orthographic ? ", ortho" : "");
      break;
    }
    case SCENE_GROUP: {
      auto* g = static_cast<const SceneGroup*>(data);
      // The returned length is where the merge epsilon is appended. The numbers are far too short
      // to fill the buffer, so the offset stays inside it.
      const int n = std::snprintf(text, sizeof text, ": %d kids, %d connections, label %d", g->kid_count,
                                  g->connection_count, 0);
      if (g->merge && g->merge_epsilon > 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", merge eps %g", g->merge_epsilon);
      break;
    }
    case SCENE_INSTANCE: {
      auto* i = static_cast<const SceneInstance*>(data);
      std::snprintf(text, sizeof text, ": %d parms, matrix %d", i->param_size, zt_matrix_isident(i->world_to_local));
      break;
    }
    case SCENE_USERDATA: {
      auto* u = static_cast<const SceneUserData*>(data);
      std::snprintf(text, sizeof text, " %d bytes, label %d, one=%d data:", u->data_size, u->label, 1);
      // The data bytes start directly behind the header structure in the same database entry.
      auto* bytes = reinterpret_cast<const std::uint8_t*>(u + 1);
      int shown = u->data_size < kUserDataShown ? u->data_size : kUserDataShown;
      // A second limit, from the real size of the entry, so a data_size larger than the entry
      // cannot make the loop read beyond it. If the entry is shorter than the header, the count
      // goes negative and the loop does not run.
      if (shown > size - static_cast<int>(sizeof(SceneUserData))) shown = size - static_cast<int>(sizeof(SceneUserData));
      std::string line;
      for (int k = 0; k < shown; ++k) {
        char byte[8];
        std::snprintf(byte, sizeof byte, " %02x", bytes[k]);
        line += byte;
        // A line is flushed after 20 bytes or at the last byte. For 45 bytes this happens at k =
        // 19, 39 and 44, which gives lines of 20, 20 and 5 bytes.
        if ((k + 1) % kUserDataPerLine == 0 || k + 1 == shown) {
          // Only the first flush has k below 20 and goes onto the element's own line; later ones
          // become indented continuation lines. The strncat limit leaves room for the terminating
          // null.
          if (k < kUserDataPerLine) std::strncat(text, line.c_str(), sizeof text - std::strlen(text) - 1);
          else more->push_back("      " + line);
          line.clear();
        }
      }
      break;
    }
    case SCENE_SPLITOBJECT:
      std::snprintf(text, sizeof text, ": %d sub-objects", static_cast<const SceneSplitObject*>(data)->count);
      break;
    case SCENE_OBJECT: {
      auto* o = static_cast<const SceneObject*>(data);
      const char* kinds[] = {"polys", "faces", "boxes", "space curves", "subdiv surfaces", "imp.patches",
                             "placeholder", "hair"};
      std::snprintf(text, sizeof text,
                    ": %s%s, shadow %#x, refl %#x, refr %#x, transp %#x, %s mxdsp %f, caustic %#x, globillum %#x, "
                    "label %d",
                    o->kind >= 0 && o->kind < 8 ? kinds[o->kind] : "?type", o->visible ? ", visible" : "", o->shadow,
                    o->reflection, o->refraction, o->transparency, o->select ? ", select" : "", o->max_displace,
                    o->caustic, o->globillum, o->label);
      // The material tag list gets a line of its own, which dump() prints after the object's main
      // line.
      if (o->tag_array) {
        char line[80];
        std::snprintf(line, sizeof line, " material taglist @ %#x, %u items", o->tag_array,
                      static_cast<unsigned>(o->tag_count));
        more->push_back(line);
      }
      break;
    }
    case SCENE_BOX: {
      auto* b = static_cast<const SceneBox*>(data);
      std::snprintf(text, sizeof text, ": %s%s, label %d, npri %d, nvert %d, nvec %d",
                    b->box_type == 0 ? "triangles" : b->box_type == 1 ? "imp-patch" : "?type",
                    b->flags[2] ? ", select" : "", b->label, b->primitives, b->vertex_lines, b->sizes.total);
      break;
    }
    case SCENE_LIGHT: {
      auto* l = static_cast<const SceneLight*>(data);
      const char* types[] = {"point", "infinite", "spot"};
      std::snprintf(text, sizeof text, ": %s light", l->type >= 0 && l->type < 3 ? types[l->type] : "?type");
      break;
    }
    case SCENE_BASISLIST: {
      auto* list = static_cast<const SceneBasisList*>(data);
      std::snprintf(text, sizeof text, ": %d bases, %d scalars", list->bases, list->scalars);
      const char* types[] = {"?", "Bezier", "B-spline", "Cardinal", "basis matrix", "Taylor"};
      // Stops at the stored count or at the end of the entry, whichever comes first, reckoning 8
      // bytes of head and 16 per basis. With a size of 40, k = 1 still passes (8 + 32) and k = 2
      // does not (8 + 48).
      for (int k = 0; k < list->bases && 8 + 16 * (k + 1) <= size; ++k) {
        const SceneBasis& basis = list->basis[k];
        char line[96];
        std::snprintf(line, sizeof line, " basis%3d: type %s, degree %d", k,
                      basis.type >= 1 && basis.type <= 5 ? types[basis.type] : "?", basis.degree);
        more->push_back(line);
      }
      break;
    }
    default:
      break;
  }
  return text;
}

// Types rejected here also hide what lies below them, because dump() returns before it collects
// sub-elements. At verbosity 2 a material is therefore skipped together with its shaders.
bool shown_below_verbose(int type) {
  switch (type) {
    case SCENE_LIGHT: case SCENE_CAMERA: case SCENE_OBJECT: case SCENE_BOX: case SCENE_INSTANCE:
    case SCENE_GROUP: case SCENE_SPLITOBJECT:
      return true;
    default:
      return false;
  }
}

void dump(Tag tag, const std::string& label, int depth) {
  const std::string dots(static_cast<std::size_t>(depth), '.');
  if (!tag) {
    // Null slots are worth a line only at the highest detail, since many elements leave most of
    // their references unset.
    if (dump_verbosity > 3) zt_info("%s %snull tag", dots.c_str(), label.c_str());
    return;
  }
  const int type = zt_db_type(tag);
  // Returning here needs no unpin, because the entry has not been accessed yet.
  if (dump_verbosity < 3 && !shown_below_verbose(type)) return;
  void* data = zt_db_access(tag);
  if (!data) return;
  std::string line = dots + " " + label + zt_scene_type_name(type);
  char head[64];
  std::snprintf(head, sizeof head, " %#x", tag);
  line += head;
  std::vector<std::string> more;
  if (dump_verbosity > 1) {
    std::snprintf(head, sizeof head, " @ %p", data);
    // The details read straight from the pinned data and get the entry size so that
    // variable-length types can stay within it.
    line += head + details(type, data, zt_db_size(tag), &more);
  }
  // The finished line is passed as an argument and not as the format, so a percent sign in a
  // declaration name is printed as it is.
  zt_info("%s", line.c_str());
  for (const std::string& continuation : more) zt_info("%s", continuation.c_str());
  std::vector<Child> below;
  // This has to come before the unpin, as it reads through `data`. Afterwards only the copied tags
  // and labels are used.
  children(tag, type, data, true, &below);
  zt_db_unpin(tag);
  for (const Child& c : below) dump(c.tag, c.label, depth + 1);
}

// One link of the path from the failing element to the root. The frames live on the stack of the
// nested check() calls, so a parent pointer stays valid as long as the child's call runs, and
// nothing needs freeing.
struct CheckFrame {
  const CheckFrame* parent;
  std::string text;
};

void check(Tag tag, const std::string& label, const CheckFrame* parent) {
  // A tag whose type is 0 is passed over silently, as is a null tag.
  if (!tag || !zt_db_type(tag)) return;
  const int type = zt_db_type(tag);
  void* data = zt_db_access(tag);
  if (!data) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s tag %#x @ %p", zt_scene_type_name(type), tag, data);
  CheckFrame frame{parent, text};
  // The root has no label, so its line ends without the "of parent" note.
  if (!label.empty()) frame.text += " (" + label + " of parent)";
  if (!zt_scene_check(tag)) {
    int number = 0;
    // Prints from the failing element upwards: number 0 is the element itself, 1 its parent, and
    // the last one the root. A failing object in a group might give 0 object (item of parent), 1
    // instance (kid 2 of parent), 2 group.
    for (const CheckFrame* f = &frame; f; f = f->parent) zt_error("\t%2d: %s", number++, f->text.c_str());
  }
  // The walk goes on below an element that failed, so one call can report several failures.
  std::vector<Child> below;
  children(tag, type, data, false, &below);
  zt_db_unpin(tag);
  for (const Child& c : below) check(c.tag, c.label, &frame);
}

}  // namespace

void zt_scene_dump(Tag tag, int verbosity) {
  ModuleScope scope(MOD_SCENE);
  // Must be set before the walk, as dump() and its recursion read the level from this variable and
  // not from a parameter.
  dump_verbosity = verbosity;
  dump(tag, "", 0);
}

void zt_scene_checkall(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  // The null parent ends the chain of frames at this element.
  check(tag, "", nullptr);
}

// make_leaf() calls this once the leaf is complete and linked to its item, if the scene module's
// 0x800 verbosity bit is set.
void scene_report_leaf_instance(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  auto* instance = static_cast<SceneInstance*>(zt_db_access(tag));
  if (!instance) return;
  const char* name = instance->item ? zt_api_tag_lookup(instance->item) : nullptr;
  zt_info("created leaf instance %#x for \"%s\"", tag, name ? name : "<none>");
  // The flag bytes are spread over two arrays, the first four in `flags` and the other five in
  // `further252`, matching the layout that instance_flags() uses in preprocessing.
  const std::uint8_t* f = instance->flags;
  zt_info("   flags: vis %d shd %d refl %d refr %d transp %d sel %d caus %d glob %d fg %d", f[0], f[1], f[2], f[3],
          instance->further252[0], instance->further252[1], instance->further252[2], instance->further252[3],
          instance->further252[4]);
  const float* m = instance->world_to_local;
  zt_info("   w2o xform: %g %g %g %g,  %g %g %g %g,  %g %g %g %g,  %g %g %g %g", m[0], m[1], m[2], m[3], m[4], m[5],
          m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
  // A nonzero size means that `material` is the tag of a material array, so it is printed as such
  // and no name is looked up.
  if (instance->material_array_size) {
    zt_info("   %d materials in array %#x", instance->material_array_size, instance->material);
  } else {
    const char* material = zt_api_tag_lookup(instance->material);
    zt_info("   material %#x \"%s\"", instance->material, material ? material : "");
  }
  if (instance->param_size) zt_info("   params: size %d, decl %#x", instance->param_size, instance->param_decl);
  if (const Tag parent = instance->parent) {
    const char* parent_name = zt_api_tag_lookup(parent);
    zt_info("   DAG parent %d: %-9s %#x \"%s\"", 0, zt_scene_type_name(zt_db_type(parent)), parent,
            parent_name ? parent_name : "");
  }
  zt_db_unpin(tag);
}
