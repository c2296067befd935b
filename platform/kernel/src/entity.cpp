#include "kernel/entity.h"

#include "kernel_hooks.h"

ENTITY::ENTITY() : serial_(kernel_detail::entity_created()) {}

ENTITY::~ENTITY() { kernel_detail::entity_destroyed(serial_); }

outcome api_del_entity(ENTITY* entity) {
  if (kernel_detail::injected_failure("api_del_entity")) return outcome(KERNEL_INJECTED_FAILURE);
  if (!entity) return outcome(KERNEL_BAD_ARGUMENT);
  delete entity;
  return outcome();
}
