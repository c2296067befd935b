// Shader calls (module PHEN): the per-thread call context, the call of a
// function item or chain with the lazy init protocol, state shaders around
// every top-level call, the not-a-number check of results, geometry-shader
// calls whose products are collected into one group, material calls and
// the evaluation of parameters attached to other shaders.
#include <cmath>
#include <cstring>

#include "runtime/msg.h"
#include "runtime/ntlib.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/phenint.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"

namespace {

// 131072 bytes: zt_call_shader_x refuses to start a shader when less stack than this remains.
inline constexpr std::size_t kMinimumStack = 0x20000;
// Components checked of a color result, by state kind.
inline constexpr char kColorComponents[] = "4444334403333333103340033400";

const char* shader_name(const ShaderInstance* instance) {
  const ShaderDeclEntry* entry = instance ? instance->decl_entry : nullptr;
  return entry && entry->decl ? entry->decl->name : "(unknown)";
}

// The parameter block starts directly behind the SceneFunction header, so adding 1 to the header
// pointer gives its first byte.
void* params_of(const ShaderInstance* instance) { return const_cast<SceneFunction*>(instance->function) + 1; }

// ---- call ids ----

void push_call_id(ShaderCallContext* context) {
  // Grows the array before the new top index can reach its end: with capacity 4 and depth 3 it
  // becomes 8, and the id is written at index 4. Doubling relies on a nonzero starting capacity.
  if (context->depth + 1 >= context->capacity) {
    context->capacity *= 2;
    context->ids = static_cast<std::uint32_t*>(
        zt_mem_int_reallocate(__FILE__, __LINE__, context->ids, context->capacity * sizeof(std::uint32_t)));
  }
  // last_id only counts up, so a new call does not repeat the id of an earlier call at the same
  // depth. eval_attached relies on this to recognise stale results.
  context->ids[++context->depth] = ++context->last_id;
}

// Only the depth drops; last_id keeps its value so that ids are not handed out again.
void pop_call_id(ShaderCallContext* context) { --context->depth; }

// ---- the running instance ----

struct Saved {
  ShaderInstance* instance;
  ShaderThreadEntry* entry;
  std::int32_t type;
  void* function;
};

// Copies the fields that make_current overwrites, so that a nested call can give the calling
// shader its own view of the state back. called_mask is left out, so its bits build up across
// calls.
Saved save_current(const ShaderState* state) {
  const ShaderCallRecord* call = state->call;
  return {call->instance, call->entry, call->type, state->function};
}

void restore_current(ShaderState* state, const Saved& saved) {
  state->call->instance = saved.instance;
  state->call->entry = saved.entry;
  state->call->type = saved.type;
  state->function = saved.function;
}

void make_current(ShaderState* state, ShaderThreadEntry* entry, int type) {
  ShaderCallRecord* call = state->call;
  call->instance = entry->instance;
  call->entry = entry;
  call->type = type;
  state->function = const_cast<SceneFunction*>(entry->instance->function);
  // Function ids share 32 bits: ids 3 and 35 both set bit 3, so a set bit shows that some function
  // with that remainder ran, not which one.
  call->called_mask |= 1u << (entry->instance->function->function_id % 32);
}

// Looks at the result as floats, with the count taken from the declared result type; other types
// return unchecked. Each not-a-number component gives its own warning, so a color with two of them
// warns twice.
void check_nan(const void* result, const ShaderInstance* instance, int state_kind) {
  const SceneFuncDecl* decl = instance->decl_entry ? instance->decl_entry->decl : nullptr;
  if (!decl || !result) return;
  int count = 0;
  const char* what = "";
  switch (decl->result_type) {
    case 2: count = 1, what = "scalar"; break;
    case 4:
      // The digit at the index of the state kind is the count: kind 4 reads '3' and checks three
      // components, kind 8 reads '0' and checks none. A kind outside 0 to 27 checks four.
      count = state_kind >= 0 && state_kind < 28 ? kColorComponents[state_kind] - '0' : 4;
      what = "color";
      break;
    case 5: count = 3, what = "vector"; break;
    case 6: count = 16, what = "matrix"; break;
    default: return;
  }
  const auto* values = static_cast<const float*>(result);
  for (int i = 0; i < count; ++i)
    if (std::isnan(values[i]))
      zt_nwarning(5, "shader %s (%s) returns not-a-number %s value, may cause flat black or white pixels",
                  scene_tag_name(instance->shader) ? scene_tag_name(instance->shader) : "<unnamed>", decl->name, what);
}

// Lazy init: the declaration's global init once, then the instance's own
// when the global init asks for it.
void init_shader(ShaderCallContext* context, ShaderState* state, ShaderInstance* instance) {
  // Quick exit for the common case, taken without a lock; the flag is tested again under the
  // instance lock below.
  if (instance->initialised) return;
  const LinkEntry* code = instance->code;
  if (!code || !code->init) {
    instance->initialised = 1;
    return;
  }
  const Saved saved = save_current(state);
  ShaderStateItem* item = context->state;
  zt_lock(item->lock);
  // The first shader initialised with a camera instance fills the context's state item. Camera and
  // options are copied by value, and later calls leave them alone.
  if (!item->camera_instance && state->camera_instance) {
    item->camera_instance = state->camera_instance;
    if (state->camera) item->camera = *state->camera;
    if (state->options) item->options = *state->options;
  }
  zt_unlock(item->lock);
  ShaderDeclEntry* decl = instance->decl_entry;
  LinkEntry* shared_code = decl->code;
  // Declarations that share a code entry take turns here, so the global init finishes before
  // another thread reads its answer in per_instance_init.
  zt_lock(shared_code->lock);
  if (!decl->global_init_done) {
    // The count is kept per code entry and the done flag per declaration. If two declarations
    // share one entry, the first raises the count to 1 and runs the init; the second raises it to
    // 2 and only sets its own flag.
    if (++shared_code->init_count == 1) {
      // The global init belongs to no instance, so it sees a null instance and null parameters.
      // zt_phen_eval then returns its argument unchanged.
      state->call->instance = nullptr;
      std::uint8_t wanted = 0;
      reinterpret_cast<ShaderInitFn>(code->init)(state, nullptr, &wanted);
      shared_code->per_instance_init = wanted;
    }
    decl->global_init_done = 1;
  }
  zt_unlock(shared_code->lock);
  zt_lock(instance->lock);
  // Another thread may have finished this instance while this one waited for the lock, hence the
  // second test.
  if (!instance->initialised && shared_code->per_instance_init) {
    instance->init_running = 1;
    state->call->instance = instance;
    std::uint8_t flag = 0;
    reinterpret_cast<ShaderInitFn>(code->init)(state, params_of(instance), &flag);
    if (instance->function->pointers[0])
      zt_nwarning(2, "shader %s wrote to state->shader. use zt_query() instead", shader_name(instance));
    instance->init_running = 0;
  }
  // Set after the init has returned, and also when no instance init was wanted, so later calls
  // leave at the top.
  instance->initialised = 1;
  zt_unlock(instance->lock);
  restore_current(state, saved);
}

// For the calls that return colors and the like, a fresh call kind and
// return block; both are put back after the call.
struct CallFrame {
  std::int32_t* call_kind;
  void* return_block;
  std::int32_t kind = 0;
  std::uint32_t block[8] = {};
};

// The constant is a bit set indexed by call type, holding 0, 1, 4 to 7, 10 and 13. Type 4 shifts
// bit 4 down and gives true; type 3 gives false. The range test keeps types with higher flag bits
// out of the shift.
bool framed_type(int type) { return type >= 0 && type < 16 && (0x24F3 >> type & 1); }

void open_frame(ShaderState* state, int type, CallFrame* frame) {
  ShaderCallRecord* call = state->call;
  // The old pointers are saved before the early return, so close_frame can put them back for
  // unframed types as well.
  frame->call_kind = call->call_kind;
  frame->return_block = call->return_block;
  if (!framed_type(type)) return;
  // A call kind of 2 set by the caller stays visible to the callee; otherwise the callee gets the
  // frame's own kind, which starts at 0.
  if (!call->call_kind || *call->call_kind != 2) call->call_kind = &frame->kind;
  if (type == 2 && call->return_block && *static_cast<std::uint32_t*>(call->return_block))
    std::memcpy(frame->block, call->return_block, sizeof frame->block);
  call->return_block = frame->block;
}

// Must run before the CallFrame goes out of scope, because the call record may still point into
// it.
void close_frame(ShaderState* state, const CallFrame* frame) {
  state->call->call_kind = frame->call_kind;
  state->call->return_block = frame->return_block;
}

int call_code(ShaderCallContext* context, void* result, int type, ShaderState* state, ShaderThreadEntry* entry,
              void* argument) {
  ShaderInstance* instance = entry->instance;
  CallFrame frame;
  open_frame(state, type, &frame);
  const auto main = reinterpret_cast<ShaderMainFn>(instance->code->main);
  const int value = main(result, state, params_of(instance), argument);
  close_frame(state, &frame);
  // Only a return value of exactly 1 leads to the check; results of shaders that return 0 or
  // another value are not examined.
  if (value == 1 && context->nan_check) check_nan(result, instance, state->kind);
  return value;
}

int call_chain(ShaderCallContext* context, void* result, int type, ShaderState* state, ShaderThreadEntry* entry,
               void* argument, bool single);

// True only for an outermost call. Excluding the state shader's own type keeps a state shader from
// triggering itself.
bool state_shader_wanted(const ShaderState* state, int type) {
  return type != kShaderStateShader && state->options && state->options->state_shader &&
         state->call->state_nesting == 0;
}

// A geometry shader's products are collected into the caller's result.
int call_geometry(ShaderState* state, ShaderThreadEntry* entry, void* result) {
  const ShaderInstance* instance = entry->instance;
  if (zt_par_aborted()) return 0;
  const SceneFuncDecl* decl = instance->decl_entry->decl;
  if (decl->result_type != 16) {
    zt_nerror(12, "shader \"%s\" is not a geometry shader", decl->name);
    return 0;
  }
  if (state->call->rendering) {
    zt_nerror(13, "geometry shader \"%s\" called during rendering", decl->name);
    return 0;
  }
  // The shader writes its product to a local tag, which joins the caller's result only when the
  // shader returns nonzero and the tag is set. The caller's result must therefore point to a Tag.
  Tag produced = 0;
  const auto main = reinterpret_cast<ShaderMainFn>(instance->code->main);
  const int value = main(&produced, state, params_of(instance), nullptr);
  if (value && produced) zt_geoshader_add_result(static_cast<Tag*>(result), produced);
  return value;
}

// Runs one item of a chain without following its next link. A declaration of kind 1 has no code
// run here: its root is looked up inside this instance and called as a chain of its own.
int call_one(ShaderCallContext* context, void* result, int type, ShaderState* state, ShaderThreadEntry* entry,
             void* argument) {
  ShaderInstance* instance = entry->instance;
  make_current(state, entry, type);
  if (!instance->decl_entry) return 0;
  const SceneFuncDecl* decl = instance->decl_entry->decl;
  if (decl->kind == 1) {
    // The geometry-root flag selects the declaration's geometry root instead of the entry's usual
    // root.
    const Tag root = type & kShaderGeometryRoot ? decl->geometry_root : instance->decl_entry->root;
    ShaderThreadEntry* root_entry = root ? phen_lookup_path(context, instance, root) : nullptr;
    // Masking with 0xff drops the geometry-root flag, so the flag affects this level only and
    // declarations nested in the root use their usual root.
    return root_entry ? call_chain(context, result, type & 0xff, state, root_entry, argument, false) : 0;
  }
  if (!instance->code) return 0;
  init_shader(context, state, instance);
  make_current(state, entry, type);
  if ((type & 0xff) == kShaderGeometry) return call_geometry(state, entry, result);
  return call_code(context, result, type, state, entry, argument);
}

// Runs an item and its successors with the same result buffer and returns the value of the last
// one run; earlier values are discarded. With single set, it stops after the first. A null entry
// gives 0.
int call_chain(ShaderCallContext* context, void* result, int type, ShaderState* state, ShaderThreadEntry* entry,
               void* argument, bool single) {
  if (!entry) return 0;
  const Saved saved = save_current(state);
  if (state_shader_wanted(state, type)) phen_call_state_shader(nullptr, state, kStateTokenBeforeCall, 0, 0);
  // Raised after the before-call state shader and lowered ahead of the after-call one, so both
  // tests see nesting 0, while shaders called in between see at least 1.
  ++state->call->state_nesting;
  int value = 0;
  const int low = type & 0xff;
  // A trivial instance goes straight to its code, skipping lazy init and the next link. Geometry
  // calls and type 11 take the full path regardless.
  if (entry->instance->trivial && low != kShaderGeometry && low != 11) {
    make_current(state, entry, type);
    value = call_code(context, result, type, state, entry, argument);
  } else {
    for (ShaderThreadEntry* e = entry; e;) {
      value = call_one(context, result, type, state, e, argument);
      const Tag next = e->instance->function->next_function;
      if (single || !next) break;
      // The successor is resolved in the parent of the current item, since chain members are
      // siblings. If the lookup finds nothing, the loop ends with the value obtained so far.
      e = phen_lookup_path(context, e->instance->parent, next);
    }
  }
  restore_current(state, saved);
  --state->call->state_nesting;
  if (state_shader_wanted(state, type))
    phen_call_state_shader(nullptr, state, kStateTokenAfterCall, value, 0);
  return value;
}

// State shaders: tokens 1 and 3 run the chain from its end.
int state_chain_reverse(ShaderCallContext* context, void* result, ShaderState* state, ShaderThreadEntry* entry,
                        void* argument) {
  const Tag next = entry->instance->function->next_function;
  // Recursing before the call makes a chain A, B, C run as C, B, A; the value returned is A's.
  // Passing single as true below stops each call from walking forward again.
  if (next) state_chain_reverse(context, result, state, phen_lookup_path(context, entry->instance->parent, next), argument);
  return call_chain(context, result, kShaderStateShader, state, entry, argument, true);
}

// A state built without a call record gets one for the duration of the call.
class CallRecordScope {
 public:
  // own_ records whether the state arrived without a call record. Only then does the destructor
  // clear the pointer, so a caller's record stays attached and the state does not keep the address
  // of record_ after the scope ends.
  explicit CallRecordScope(ShaderState* state) : state_(state), own_(state->call == nullptr) {
    if (own_) state_->call = &record_;
  }
  ~CallRecordScope() {
    if (own_) state_->call = nullptr;
  }
  // A copy would carry own_ along and clear the state's pointer while the first scope still needs
  // it.
  CallRecordScope(const CallRecordScope&) = delete;
  CallRecordScope& operator=(const CallRecordScope&) = delete;

 private:
  ShaderState* state_;
  bool own_;
  ShaderCallRecord record_{};
};

// Looks the thread state up once per call record and keeps it there for later calls.
ThreadState* thread_of(ShaderCallRecord* call) {
  if (!call->thread) call->thread = trans_thread_state();
  return call->thread;
}

// Remembers the shader last reported for a bad token, so repeats on this thread stay quiet until a
// valid token or another shader comes along.
thread_local Tag last_invalid_token_shader = 0;

}  // namespace

// Sets up this thread's call context. It returns 0 and changes nothing when the context is already
// open, which a non-null instance cache indicates, and 1 when it opened it.
int phen_state_begin(Tag state_item) {
  ModuleScope scope(MOD_PHEN);
  ShaderCallContext* context = phen_context();
  if (context->instances) return 0;
  context->state_tag = state_item;
  if (state_item) {
    context->state = static_cast<ShaderStateItem*>(zt_db_access(state_item));
    context->private_state = 0;
  }
  // Without a usable item from the database, the context makes its own. private_state records
  // which case applies, because phen_state_end frees a private item but only unpins a database
  // one.
  if (!state_item || !context->state) {
    context->state_tag = 0;
    context->state = phen_state_item_create();
    context->private_state = 1;
  }
  context->instances = phen_pathcache_create();
  // Read once here, so a change of the verbosity bit takes effect at the next phen_state_begin.
  context->nan_check = (zt_get_subverbosity(MOD_PHEN) & 0x800) != 0;
  return 1;
}

void phen_state_end() {
  ModuleScope scope(MOD_PHEN);
  ShaderCallContext* context = phen_context();
  if (!context->instances) return;
  phen_pathcache_destroy(context->instances);
  // The null cache marks the context as closed, so a second phen_state_end does nothing and
  // phen_state_begin can open it again.
  context->instances = nullptr;
  if (context->private_state) phen_state_item_free(context->state, 1);
  else zt_db_unpin(context->state_tag);
  context->state = nullptr;
  context->state_tag = 0;
  context->private_state = 0;
}

int zt_call_shader_x(void* result, int type, ShaderState* state, Tag shader, void* argument) {
  ModuleScope scope(MOD_PHEN);
  const CallRecordScope record(state);
  ShaderCallRecord* call = state->call;
  thread_of(call);
  const std::size_t left = ntlib_stack_remaining();
  // A reported 0 skips the test. Otherwise 131071 bytes left fails and 131072 passes. The warned
  // flag sits in the call record, so deep recursion on one record warns once.
  if (left && left < kMinimumStack) {
    if (!call->stack_warned) zt_nwarning(9, "running out of stack space. shader failed.");
    call->stack_warned = 1;
    return 0;
  }
  if (!shader) return 0;
  ShaderCallContext* context = phen_context();
  // The shader is looked up beside the caller, in the scope of the caller's parent; without a
  // running instance the scope is null.
  ShaderThreadEntry* entry = phen_lookup_instance(context, call->instance ? call->instance->parent : nullptr, shader);
  push_call_id(context);
  // The new call id is in force for the whole chain, so its items share the results of attached
  // shaders evaluated at this depth.
  const int value = call_chain(context, result, type, state, entry, argument, false);
  pop_call_id(context);
  return value;
}

int zt_call_shader(void* result, int type, ShaderState* state, Tag shader) {
  return zt_call_shader_x(result, type, state, shader, nullptr);
}

// Like zt_call_shader_x, but the caller names the parent scope instead of having it derived from
// the running instance.
int phen_call_shader_with_parent(void* result, int type, ShaderState* state, ShaderInstance* parent, Tag shader,
                                 void* argument) {
  ModuleScope scope(MOD_PHEN);
  if (!shader) return 0;
  const CallRecordScope record(state);
  ShaderCallContext* context = phen_context();
  ShaderThreadEntry* entry = phen_lookup_path(context, parent, shader);
  push_call_id(context);
  const int value = call_chain(context, result, type, state, entry, argument, false);
  pop_call_id(context);
  return value;
}

namespace {

int call_material_kind(void* result, ShaderState* state, int type) {
  if (!state->material) return 0;
  if (zt_db_type(state->material) == SCENE_MATERIAL) {
    const auto* m = static_cast<const SceneMaterial*>(zt_db_access(state->material));
    if (!m) return 0;
    const Tag shader = type == kShaderPhoton ? m->photon : m->material;
    // The shader tag has been copied out, so the material need not stay pinned while the shader
    // runs.
    zt_db_unpin(state->material);
    return zt_call_shader_x(result, type, state, shader, nullptr);
  }
  ShaderInstance* instance = nullptr;
  Tag unpin = 0;
  // For other element types, the access also yields the instance that the material belongs to. The
  // shader tag means something only within that instance, so it is turned into an instance
  // reference and then called with no parent.
  const SceneMaterial* m = phen_access_material(state->material, &instance, &unpin);
  if (!m) return 0;
  const Tag shader = type == kShaderPhoton ? m->photon : m->material;
  if (unpin) zt_db_unpin(unpin);
  if (!shader) return 0;
  const Tag ref = phen_instance_ref(instance, shader);
  return ref ? phen_call_shader_with_parent(result, type, state, nullptr, ref, nullptr) : 0;
}

}  // namespace

int zt_call_material(void* result, ShaderState* state) {
  ModuleScope scope(MOD_PHEN);
  return call_material_kind(result, state, kShaderMaterial);
}

int zt_call_photon_material(void* result, ShaderState* state) {
  ModuleScope scope(MOD_PHEN);
  return call_material_kind(result, state, kShaderPhoton);
}

// Runs the state shader for one token. A zero shader means the one in the options, so a call with
// a null state must name its shader: the state built here has no options.
int phen_call_state_shader(void* result, ShaderState* state, int token, int value, Tag shader) {
  ModuleScope scope(MOD_PHEN);
  ShaderState own{};
  ShaderCallRecord own_call{};
  if (!state) {
    own.version = 2;
    own.kind = 7;
    own.call = &own_call;
    state = &own;
  }
  if (!shader) shader = state->options ? state->options->state_shader : 0;
  if (!shader) return 0;
  const CallRecordScope record(state);
  ShaderCallContext* context = phen_context();
  ShaderThreadEntry* entry = phen_lookup_instance(context, nullptr, shader);
  if (!entry) return 0;
  // The state shader receives the token and the value together through its argument pointer.
  std::int32_t pair[2] = {token, value};
  if (token >= kStateTokenBegin && token <= kStateTokenAfterCall) last_invalid_token_shader = 0;
  switch (token) {
    case kStateTokenBegin:
    // Opening tokens run the chain forwards and closing tokens backwards, so the chain's items
    // nest like brackets around the work.
    case kStateTokenBeforeCall: return call_chain(context, result, kShaderStateShader, state, entry, pair, false);
    case kStateTokenEnd:
    case kStateTokenAfterCall: return state_chain_reverse(context, result, state, entry, pair);
    default:
      if (last_invalid_token_shader != shader) {
        const char* name = scene_tag_name(shader);
        zt_nerror(1, "invalid shader state token passed to state shader %s", name ? name : "(unknown)");
      }
      last_invalid_token_shader = shader;
      // An unknown token runs no shader and passes the caller's value through.
      return value;
  }
}

// Builds a state of its own, as no ray is being traced here, and runs the geometry shader between
// the begin and end tokens. It returns 1 whatever the shader does, so a caller learns of a product
// only from a nonzero result tag.
int phen_call_geometry_shader(Tag* result, Tag camera_instance, Tag options, Tag instance, ShaderInstance* parent,
                              Tag shader, int geometry_root) {
  ModuleScope scope(MOD_PHEN);
  ShaderCallRecord call{};
  ShaderState state{};
  state.version = 2;
  state.camera_instance = camera_instance;
  const auto* camera_instance_record =
      camera_instance ? static_cast<const SceneInstance*>(zt_db_access(camera_instance)) : nullptr;
  const Tag camera = camera_instance_record ? camera_instance_record->item : 0;
  state.camera = camera ? static_cast<SceneCamera*>(zt_db_access(camera)) : nullptr;
  state.options = options ? static_cast<SceneOptions*>(zt_db_access(options)) : nullptr;
  state.call = &call;
  state.kind = 7;
  state.instance = instance;
  state.thread = static_cast<std::int16_t>(trans_thread_state() ? trans_thread_state()->thread_number : 0);
  const bool state_shader = state.options && state.options->state_shader;
  if (state_shader) phen_call_state_shader(nullptr, &state, kStateTokenBegin, 0, 0);
  *result = 0;
  if (shader) {
    ShaderCallContext* context = phen_context();
    // With a parent, the shader is resolved inside that instance; without one, at the top level.
    ShaderThreadEntry* entry = parent ? phen_lookup_path(context, parent, shader)
                                      : phen_lookup_instance(context, nullptr, shader);
    push_call_id(context);
    call_chain(context, result, kShaderGeometry | (geometry_root ? kShaderGeometryRoot : 0), &state, entry, nullptr,
               false);
    pop_call_id(context);
  }
  if (state_shader) phen_call_state_shader(nullptr, &state, kStateTokenEnd, 0, 0);
  // Each unpin matches an access that succeeded above. They come after the end token because the
  // state shader still reads the options and camera through the state.
  if (state.options) zt_db_unpin(options);
  if (state.camera) zt_db_unpin(camera);
  if (camera_instance_record) zt_db_unpin(camera_instance);
  return 1;
}

namespace {

// An attached shader's result, computed once per call id. Out: `size`, the
// bytes of that result.
void* eval_attached(ShaderCallContext* context, ShaderState* state, ShaderInstance* parent, Tag shader,
                    std::int32_t* size) {
  void* buffer = nullptr;
  const Saved saved = save_current(state);
  // Walks the whole chain. The buffer and size returned are those of the last item evaluated; when
  // nothing is evaluated, the buffer is null and the size untouched.
  for (ShaderThreadEntry* entry = phen_lookup_path(context, parent, shader); entry;) {
    ShaderInstance* instance = entry->instance;
    if (!instance->code || !instance->decl_entry) break;
    const int depth = context->depth;
    // Slots are indexed by call depth, so a nested call of the same shader does not overwrite the
    // result its caller is using. At depth 3 the array grows to 8 slots, leaving room for depth 7.
    if (entry->slot_count <= depth) {
      const int count = 2 * depth + 2;
      entry->slots = static_cast<ShaderResultSlot*>(
          zt_mem_int_reallocate(__FILE__, __LINE__, entry->slots, count * sizeof(ShaderResultSlot)));
      // Reallocation leaves the added slots unset; zeroing gives them a null buffer, which leads
      // to the allocation below.
      std::memset(entry->slots + entry->slot_count, 0, (count - entry->slot_count) * sizeof(ShaderResultSlot));
      entry->slot_count = count;
    }
    ShaderResultSlot& slot = entry->slots[depth];
    if (!slot.buffer) slot.buffer = api_alloc(static_cast<std::size_t>(instance->decl_entry->decl->result_size) + 4);
    // A matching id means that this call has already computed the result, so several parameters
    // attached to one shader cost a single evaluation.
    if (slot.call_id != context->ids[depth]) {
      // Stored before the shader runs, so a shader that reaches its own result again at this depth
      // gets the buffer instead of recursing.
      slot.call_id = context->ids[depth];
      make_current(state, entry, state->call->type);
      init_shader(context, state, instance);
      make_current(state, entry, state->call->type);
      reinterpret_cast<ShaderMainFn>(instance->code->main)(slot.buffer, state, params_of(instance), nullptr);
    }
    buffer = slot.buffer;
    *size = instance->decl_entry->decl->result_size;
    const Tag next = instance->function->next_function;
    entry = next ? phen_lookup_path(context, parent, next) : nullptr;
  }
  restore_current(state, saved);
  return buffer;
}

}  // namespace

namespace {

// The indirection word of the parameter at `param` in `instance`'s block
// (0 when its function keeps no table or the table does not reach it).
std::int32_t indirection_word(const ShaderInstance* instance, const void* param) {
  const SceneFunction* f = instance->function;
  // The table lies directly behind the parameters and mirrors their offsets: with a param_size of
  // 32, the word for the parameter at offset 8 is at byte 40. An address outside the table's reach
  // gives 0.
  const auto offset = static_cast<const std::uint8_t*>(param) - static_cast<const std::uint8_t*>(params_of(instance));
  std::int32_t word = 0;
  if (f->indirect_size && offset >= 0 && offset + 4 <= f->indirect_size)
    std::memcpy(&word, static_cast<const std::uint8_t*>(params_of(instance)) + f->param_size + offset, sizeof word);
  return word;
}

// Copying the bytes avoids any demand on the alignment or declared type of the address.
std::int32_t int_at(const void* at) {
  std::int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// Resolves a parameter to the address of its value. A word of 0 means the value is in place, -1
// that it comes from the parent's interface, and a positive word is the tag of the attached shader
// that computes it. Without a running instance, param comes back unchanged.
void* zt_phen_eval(ShaderState* state, void* param) {
  ModuleScope scope(MOD_PHEN);
  ShaderInstance* instance = state->call ? state->call->instance : nullptr;
  if (!instance) return param;
  auto* at = static_cast<std::uint8_t*>(param);
  std::int32_t word = indirection_word(instance, at);
  // An interface parameter (-1) holds the offset of the phenomenon
  // parameter it stands for, one level up; follow it to a value or a shader.
  while (word == -1) {
    // Following an interface needs a parent and a valid scope. Callers get null when either is
    // absent, so they must be ready for it.
    if (!instance->scope_ok || !instance->parent) {
      zt_nwarning(4, "shader %s called in incorrect scope %s attempted to access its interface",
                  shader_name(instance), instance->parent ? shader_name(instance->parent) : "root");
      return nullptr;
    }
    const std::int32_t offset = int_at(at);
    // One step up: if the parameter holds 16, the search goes on at byte 16 of the parent's block,
    // where the word may be -1 again and lead higher still.
    instance = instance->parent;
    // The four bytes read next must lie within the parent's parameters; with a param_size of 32,
    // the largest offset accepted is 28.
    if (offset < 0 || offset + 4 > instance->function->param_size) return nullptr;
    at = static_cast<std::uint8_t*>(params_of(instance)) + offset;
    word = indirection_word(instance, at);
  }
  if (word <= 0) return at;
  // The parameter itself holds the offset of its member in that result.
  std::int32_t size = 0;
  auto* buffer =
      static_cast<std::uint8_t*>(eval_attached(phen_context(), state, instance->parent, static_cast<Tag>(word), &size));
  const std::int32_t member = int_at(at);
  // A member offset of 4 in a 16-byte result gives buffer + 4. If the offset is out of range or
  // the shader gave no buffer, the parameter's own address is returned.
  return buffer && member >= 0 && member < size ? buffer + member : at;
}

void zt_flush_cache(ShaderState*) {
  ModuleScope scope(MOD_PHEN);
  ShaderCallContext* context = phen_context();
  // A new id at the current depth makes the stored slot ids stale, so the next zt_phen_eval runs
  // attached shaders again. They write into the same buffers, so values behind pointers obtained
  // earlier at this depth can change.
  context->ids[context->depth] = ++context->last_id;
}
