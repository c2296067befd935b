/*
 * Hands out the single process-wide hook table, created empty on first use.
 */
#include "runtime/libhooks.h"

LibHooks& lib_hooks() {
  static LibHooks hooks{};
  return hooks;
}
