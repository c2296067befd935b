// Kernel stand-in: the root of the kernel's entities.
#pragma once

#include "kernel/api.h"

/// Root of every kernel entity. Entities are deleted with api_del_entity,
/// never with delete by the library.
class ENTITY {
 public:
  ENTITY();
  ENTITY(const ENTITY&) = delete;
  ENTITY& operator=(const ENTITY&) = delete;
  virtual ~ENTITY();
  /// The kernel's name of the entity's kind.
  virtual const char* type_name() const { return "entity"; }
  /// Serial number of the entity, rising in creation order (ours).
  unsigned long serial() const { return serial_; }

 private:
  unsigned long serial_;
};

/// Deletes an entity and everything it owns. Result: ok, or an error outcome
/// for a null entity.
outcome api_del_entity(ENTITY* entity);
