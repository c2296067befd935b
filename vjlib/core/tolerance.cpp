#include "core/tolerance.h"

#include <cstring>

namespace vjlib {

constinit const VjTolerance DefaultVjTolerance(1e-10, 1e-6, 1e-8, 1e-7, 0.001, 1e-6);
constinit double CurveTolerance = 0.025;
ToleranceContextRecord ToleranceContext;

VjTolerance WorkingTolerance() {
  VjTolerance copy = DefaultVjTolerance;
  copy.fit_tol = CurveTolerance;
  return copy;
}

const void* GetToleranceContext() { return &ToleranceContext; }

void GetToleranceVariable(const void* /*context*/, const char* name, double* value) {
  if (!name || !value) return;
  *value = std::strcmp(name, "JWVECAUG") == 0 ? 0.5 : 0.01;
}

int VjCheckInterrupt() { return 0; }

}  // namespace vjlib
