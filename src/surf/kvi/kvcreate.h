// The creation pattern shared by the simple KvI::Create* operations: clear
// the output, run the operation's own checks, build the concrete object
// (whose constructor does all kernel work), store it through the category's
// Cast and keep it only when it is valid.
#pragma once

#include "kvi.h"
#include "kvobject.h"

/// Validity of a finished object: IsValid() for curves, isValid() for
/// surfaces.
template <class T>
int KvObjectIsValid(const T& object) {
  if constexpr (requires { object.IsValid(); })
    return object.IsValid() ? 1 : 0;
  else
    return object.isValid() ? 1 : 0;
}

/// Steps after construction: stores `made` in `out` as a Category (its
/// Cast) and keeps it only when it is valid; an empty object, or one its
/// category does not accept, is deleted. Result: 0, or 1 with `out` null.
template <class Category, class Out>
KvI::errCode KvAdoptCreated(KvObject* made, Out*& out) {
  out = Category::Cast(made);
  if (out && KvObjectIsValid(*out)) return KvI::kSuccess;
  delete made;
  out = nullptr;
  return KvI::kFailure;
}

/// The whole pattern: `out` is cleared, check() gives the first failed
/// code (or 0), then Concrete(args...) is built and adopted.
template <class Category, class Concrete, class Out, class Check, class... Args>
KvI::errCode KvCreateChecked(Out*& out, Check&& check, Args&&... args) {
  out = nullptr;
  if (const KvI::errCode code = check(); code != KvI::kSuccess) return code;
  return KvAdoptCreated<Category>(new Concrete(std::forward<Args>(args)...), out);
}
