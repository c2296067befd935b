// Test hooks of the host geometry library stand-in. Only tests include this.
#pragma once

#include "pzge/tol.h"

namespace pzge_test {

/// Entities (3-D and 2-D) alive.
long live_entities();
/// Blocks of the database heap (pzdbAlloc) alive.
long live_db_blocks();

/// Sets PzGeContext::gTol for its lifetime and restores the previous value.
class ScopedTolerance {
 public:
  explicit ScopedTolerance(const PzGeTol& tol) : saved_(PzGeContext::gTol) { PzGeContext::gTol = tol; }
  ~ScopedTolerance() { PzGeContext::gTol = saved_; }
  ScopedTolerance(const ScopedTolerance&) = delete;
  ScopedTolerance& operator=(const ScopedTolerance&) = delete;

 private:
  PzGeTol saved_;
};

/// Restores every setting of the library (the global tolerance).
void reset_all();

}  // namespace pzge_test
