// Shared utilities of the modelling library.
#include "geomo/geomoint.h"
#include "runtime/msg.h"

int geomo_check_failed(const char* text, const char* source) {
  zt_nerror(kGeomoErrCheck, "check failed: %s (%s)", text, source);
  return 0;
}
