// Approximation statements: the check every surface and polygon
// approximation passes, the assignment that keeps one record per target
// while the kinds agree and otherwise defers both records into the object's
// approximation list, and the building of that list at group end.
#include <cstring>

#include "scene/apigeom.h"
#include "scene/scncall1.h"

namespace {

constexpr int kRenderKinds = 5;  // visible, trace, shadow, caustic, globillum

bool fine_style(int style) { return style >= 4 && style <= 6; }

// Queues a copy of the record but keeps target as a plain pointer, so the target must stay in
// place until api_approx_list_build writes through it.
void append_node(ApiObjectState& o, const ApproxRecord& approx, ApproxRecord* target) {
  auto* node = static_cast<ApiApproxNode*>(api_alloc(sizeof(ApiApproxNode)));
  node->approx = approx;
  node->target = target;
  if (o.last_approx_node) o.last_approx_node->next = node;
  else o.approx_nodes = node;
  o.last_approx_node = node;
  ++o.approx_count;
}

}  // namespace

void api_approx_clear_view(ApproxRecord* approx) {
  if (approx->method == 0 || approx->method == 1 || approx->method == 8) approx->view_flags = 0;
}

void api_approx_check(ApproxRecord* approx) {
  const int method = approx->method;
  // Runs before the offscreen test below, so methods 0, 1 and 8 lose their view flags without
  // error 208.
  api_approx_clear_view(approx);
  if (fine_style(approx->style)) {
    const bool allowed =
        method == 0 || method == 2 || (method == 4 && approx->constants[1] == 0 && approx->constants[2] == 0);
    if (!allowed) {
      zt_api_nerror(168, "fine approximation allows parametric or length criteria only, switching to tree");
      approx->style = APPROX_STYLE_TREE;
    }
  }
  // Tests the style again because the block above may have switched it to tree; only a style that
  // stayed fine marks the object.
  if (fine_style(approx->style)) api_geometry()->object.fine_approx = 1;
  if (approx->view_flags && !(approx->view_flags & 1)) {
    zt_api_nerror(208, "offscreen may only be used in combination with view");
    approx->view_flags = 0;
  }
}

void api_approx_assign(ApproxRecord* target, const ApproxRecord* approx) {
  if (approx->render_kinds == target->render_kinds) {
    *target = *approx;
    return;
  }
  ApiObjectState& o = api_geometry()->object;
  if (target->method != ztAPPROX_LIST) {
    // The target's own record has to be queued before its method and constants are overwritten,
    // since the node takes its copy here.
    append_node(o, *target, target);
    target->method = ztAPPROX_LIST;
    std::memset(target->constants, 0, sizeof target->constants);
  }
  append_node(o, *approx, target);
}

void api_approx_list_build(SceneObject* object) {
  ApiObjectState& o = api_geometry()->object;
  object->approx_list = 0;
  if (!o.approx_nodes) return;
  Tag tag = 0;
  // One entry more than there are nodes: numbering starts at 1, so a constant of 0 means that no
  // record covers that kind.
  auto* list = static_cast<ApproxRecord*>(zt_scene_create(&tag, SCENE_APPROXLIST, o.approx_count + 1));
  object->approx_list = tag;
  int i = 1;
  for (ApiApproxNode* node = o.approx_nodes; node; node = node->next, ++i) {
    list[i] = node->approx;
    if (node->approx.style == APPROX_STYLE_NONE) continue;
    // Later nodes override earlier ones. With node 1 of kinds 0 (all) and node 2 of kinds 4 (bit
    // 2), the target's constants become 1, 1, 2, 1, 1.
    for (int k = 0; k < kRenderKinds; ++k)
      if (!node->approx.render_kinds || (node->approx.render_kinds & (1 << k)))
        node->target->constants[k] = static_cast<float>(i);
  }
  api_approx_pending_free();
  zt_scene_edit_end(tag);
}

void api_approx_pending_free() { api_approx_nodes_free(api_geometry()->object); }

void api_approx_nodes_free(ApiObjectState& o) {
  for (ApiApproxNode* node = o.approx_nodes; node;) {
    ApiApproxNode* next = node->next;
    api_free(node);
    node = next;
  }
  o.approx_nodes = o.last_approx_node = nullptr;
  o.approx_count = 0;
}
