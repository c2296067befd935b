// The scene API's per-thread context, its module start and end, the
// composition and routing of API messages, the callbacks, the feature
// switches and the version check.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/libinit.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"
#include "scene/apigeom.h"
#include "scene/apiint.h"

namespace {

// Error and warning texts come in through four printf-style calls, may get a prefix naming what is
// being defined, and end either in a callback held by the context or in the engine's own message
// calls. The error and warning callbacks are also kept as file-wide defaults, from which
// context_create fills contexts made later. The feature switches are shared by all contexts as
// well. api_module_init must run before api_context() is used, since it registers the area that
// function returns.
constexpr int kComposeSize = 8192;
constexpr int kFormatSize = 4104;
constexpr const char* kVersionLine = "=@@= api:\tversion 2.2";

ApiMessageFn default_error = nullptr;
ApiMessageFn default_warning = nullptr;
int features[2] = {1, 1};

// A context made after zt_api_error_callback starts with the functions last installed there. The
// notify callback has no such default and must be installed in each context that wants it.
void context_create(void* area) {
  auto* context = static_cast<ApiContext*>(area);
  context->callbacks.error = default_error;
  context->callbacks.warning = default_warning;
  context->callbacks.notify = nullptr;
  context->names.forward = nullptr;
  context->vectors.chunk = -1;
}

// A thread that ends still resolves what it referenced forward, so that
// references to names that never came are reported (error 189).
void context_delete(void* area) {
  auto* context = static_cast<ApiContext*>(area);
  ModuleScope scope(MOD_API);
  api_geometry_free(context);
  api_material_free(context);
  api_forward_ref_free(context);
  api_call_reset(context);
  api_instance_free(context);
  // Operation 1 clears the inner level as well as the outer one, so the copies of both names are
  // freed.
  api_set_defining(context, 1, nullptr, nullptr);
  api_registry_free(context);
  api_free(context->names.scope);
  api_free(context->frame.camera_name);
  context->names.scope = context->frame.camera_name = nullptr;
}

// Appends to `buffer` (of `size` bytes, `*used` filled); a text that does
// not fit is cut at the end of the buffer.
void append_v(char* buffer, int size, int* used, const char* format, va_list args) {
  // One byte stays reserved for the terminating zero, so *used never passes size - 1.
  if (*used >= size - 1) return;
  const int n = std::vsnprintf(buffer + *used, static_cast<std::size_t>(size - *used), format, args);
  // vsnprintf returns the length the whole text would have had, not what it wrote, hence the
  // clamp: with size 8192, *used 8000 and n 500, *used becomes 8191 and not 8500.
  if (n > 0) *used = *used + n < size - 1 ? *used + n : size - 1;
}

void append(char* buffer, int size, int* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
void append(char* buffer, int size, int* used, const char* format, ...) {
  va_list args;
  va_start(args, format);
  append_v(buffer, size, used, format, args);
  va_end(args);
}

void route(bool is_error, int number, const char* format, va_list args) {
  ApiContext* context = api_context();
  char* text = static_cast<char*>(api_alloc(kComposeSize));
  int used = 0;
  const ApiDefining& d = context->defining;
  // The prefix needs both progress messages and an open outer definition. With an inner one open
  // too it reads: while defining object "a", curve "b": and then the message.
  if ((zt_get_subverbosity(MOD_API) & MSG_PROGRESS) && d.outer_kind) {
    append(text, kComposeSize, &used, "while defining %s \"%.1024s\"", d.outer_kind, d.outer_name ? d.outer_name : "");
    if (d.inner_kind)
      append(text, kComposeSize, &used, ", %s \"%.1024s\"", d.inner_kind, d.inner_name ? d.inner_name : "");
    append(text, kComposeSize, &used, ": ");
  }
  append_v(text, kComposeSize, &used, format, args);
  ApiMessageFn callback = is_error ? context->callbacks.error : context->callbacks.warning;
  // A callback replaces the engine's own output, and it must copy the text if it wants to keep it,
  // because the buffer is freed below. Without a callback the text goes through "%s", so a percent
  // sign in a name is not taken for a conversion.
  if (callback) callback(text, number);
  else if (is_error) zt_nerror(number, "%s", text);
  else zt_nwarning(number, "%s", text);
  api_free(text);
}

// Gives unnumbered messages the number 1. The text is formatted here first, cut to the buffer, and
// then takes the numbered path, so it gets the same prefix and callback.
void format_and_route(bool is_error, const char* format, va_list args) {
  char text[kFormatSize];
  std::vsnprintf(text, sizeof text, format, args);
  if (is_error) zt_api_nerror(1, "%s", text);
  else zt_api_nwarning(1, "%s", text);
}

void skip_separators(const char** p) {
  while (**p == ' ' || **p == '\t' || **p == '.') ++*p;
}

void next_component(const char** p) {
  while (**p && **p != '.') ++*p;
}

}  // namespace

ApiContext* api_context() { return static_cast<ApiContext*>(trans_get_context_area(MOD_API)); }

void api_notify(ApiContext* context, const char* name, Tag tag, int change) {
  if (context->callbacks.notify) context->callbacks.notify(name, tag, context->callbacks.argument, change);
}

// Changes the calling context and the default for later ones; contexts that already exist keep
// what they have. Null brings back the engine's own messages.
int zt_api_error_callback(ApiMessageFn error, ApiMessageFn warning) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  context->callbacks.error = default_error = error;
  context->callbacks.warning = default_warning = warning;
  return 1;
}

int zt_api_notify_callback(ApiNotifyFn notify) {
  ModuleScope scope(MOD_API);
  api_context()->callbacks.notify = notify;
  return 1;
}

// Returns the previous value so that a caller can restore it; an index other than 0 or 1 changes
// nothing and gives 0.
int zt_api_setfeature(int index, int value) {
  if (index < 0 || index > 1) return 0;
  const int previous = features[index];
  features[index] = value;
  return previous;
}

int api_feature(int index) { return index >= 0 && index <= 1 ? features[index] : 0; }

void zt_api_nerror(int number, const char* format, ...) {
  ModuleScope scope(MOD_API);
  va_list args;
  va_start(args, format);
  route(true, number, format, args);
  va_end(args);
}

void zt_api_nwarning(int number, const char* format, ...) {
  ModuleScope scope(MOD_API);
  va_list args;
  va_start(args, format);
  route(false, number, format, args);
  va_end(args);
}

void zt_api_error(const char* format, ...) {
  ModuleScope scope(MOD_API);
  va_list args;
  va_start(args, format);
  format_and_route(true, format, args);
  va_end(args);
}

void zt_api_warning(const char* format, ...) {
  ModuleScope scope(MOD_API);
  va_list args;
  va_start(args, format);
  format_and_route(false, format, args);
  va_end(args);
}

// Operation 0 opens the outer level, 1 closes both levels, 2 opens the inner one and any other
// value closes the inner one. Names are copied and freed here, but kinds are kept as bare pointers
// and must outlive the definition, as string literals do.
void api_set_defining(ApiContext* context, int operation, const char* kind, const char* name) {
  ApiDefining& d = context->defining;
  switch (operation) {
    case 0:
      api_set_defining(context, 1, nullptr, nullptr);
      d.outer_kind = kind;
      d.outer_name = api_strdup(name);
      zt_debug("begin %s %s", kind, name ? name : "(null)");
      break;
    case 1:
      api_set_defining(context, 3, nullptr, nullptr);
      api_free(d.outer_name);
      d.outer_name = nullptr;
      d.outer_kind = nullptr;
      break;
    case 2:
      api_set_defining(context, 3, nullptr, nullptr);
      d.inner_kind = kind;
      d.inner_name = api_strdup(name);
      break;
    default:
      api_free(d.inner_name);
      d.inner_name = nullptr;
      d.inner_kind = nullptr;
      break;
  }
}

// Component by component: "*" matches anything, the first two different
// numbers decide, the end of the requested text succeeds.
int zt_api_version_check(char* version, int older) {
  ModuleScope scope(MOD_API);
  const char* engine = lib_version_string();
  const char* r = version ? version : "";
  const char* e = engine;
  int result = 1;
  for (;;) {
    skip_separators(&r);
    skip_separators(&e);
    if (!*r || *r == '*') break;
    // atoi stops at the dot and gives 0 at the end of the text, so a requested 2.2.1 against an
    // engine 2.2 compares 1 with 0 in the third round and fails when a newer engine is wanted.
    const int requested = std::atoi(r), have = std::atoi(e);
    if (older ? requested < have : have < requested) {
      zt_api_nerror(30, "zt file requires orv version %s or %s, this is %s", version, older ? "older" : "newer",
                    engine);
      result = 0;
      break;
    }
    // A difference that passed the test settles the result; later components must not count, or
    // 2.9 would be refused by an engine 3.0.
    if (requested != have) break;
    next_component(&r);
    next_component(&e);
  }
  // The text belongs to this function and is freed on success and failure alike, after the message
  // has used it.
  api_free(version);
  return result;
}

void api_module_init() {
  trans_register_context_area(MOD_API, context_create, context_delete, sizeof(ApiContext));
  trans_register_world_area(MOD_API, api_namespaces_create, api_namespaces_delete, sizeof(ApiNamespaces));
  // Starting the module again forgets switches set earlier.
  features[0] = features[1] = 1;
  api_symbols_init();
  api_types_init();
}

void api_module_exit() { api_symbols_exit(); }

// Skips the five-character marker, so the result begins at "api:".
const char* api_module_version() { return kVersionLine + std::strlen("=@@= "); }
