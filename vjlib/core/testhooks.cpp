// The test hooks of the surface library, over the tolerance store.

#include "core/tolerancestore.h"
#include "core/vjlib_test_hooks.h"

namespace vjlib_test {

void SetToleranceVariable(const char* name, double value) {
  if (name) vjlib::StoreTolerance(name, value);
}

void SetInterruptAnswerForTesting(int answer) { vjlib::StoreInterruptAnswer(answer); }

void reset_all() {
  vjlib::ClearStoredTolerances();
  vjlib::StoreInterruptAnswer(0);
}

}  // namespace vjlib_test
