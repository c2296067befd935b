// KvObject: the root of every Kv class, and the one pattern by which every
// class answers its type tests, casts and copies.
#pragma once

#include "kvi.h"

/// Root of every object the modelling interface hands to the host. Type
/// tests use the type codes of KvI::Types only.
class KvObject {
 public:
  /// Deletes the object through its most derived class.
  virtual ~KvObject() = default;
  /// 1 when t is exactly this object's class code, else 0.
  virtual int IsA(KvI::Types t) const { return t == KvI::kTypeObject ? 1 : 0; }
  /// 1 when t is the code of this object's class or of one of its bases.
  virtual int IsKindOf(KvI::Types t) const { return t == KvI::kTypeObject ? 1 : 0; }
  /// The object's type code.
  virtual KvI::Types Type() const { return KvI::kTypeObject; }

  /// The object itself as a KvObject (any object qualifies); null for null.
  static KvObject* Cast(KvObject const* o) { return o ? const_cast<KvObject*>(o) : nullptr; }
};

/// Type members of a class `Class` with base `Base` and code `Code`:
/// Type, IsA, IsKindOf (the base's answer by direct call, or Code) and the
/// static Cast (null unless the object is of Class or derived from it;
/// constness is dropped).
#define KV_TYPE_MEMBERS(Class, Base, Code)                                                    \
 public:                                                                                      \
  KvI::Types Type() const override { return Code; }                                           \
  int IsA(KvI::Types t) const override { return t == Code ? 1 : 0; }                         \
  int IsKindOf(KvI::Types t) const override { return (Base::IsKindOf(t) || t == Code) ? 1 : 0; } \
  static Class* Cast(KvObject const* o) {                                                     \
    return (o && o->IsKindOf(Code)) ? const_cast<Class*>(static_cast<Class const*>(o)) : nullptr; \
  }

/// The fifth virtual operation, declared by each class derived directly
/// from KvObject: a new copy made by the copy constructor, owned by the caller.
#define KV_FIRST_COPY_MEMBER(Class) \
 public:                            \
  virtual KvObject* Copy() const { return new Class(*this); }

/// Copy of a class whose base already declares it.
#define KV_COPY_MEMBER(Class) \
 public:                      \
  KvObject* Copy() const override { return new Class(*this); }
