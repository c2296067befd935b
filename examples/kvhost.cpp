// A small host program: it loads the modelling library (linked as a shared
// module, whose load runs the module entry), starts and stops the modeller
// and makes a few value objects through the factory.
#include <cstdio>

#include "kvcontrolvertex.h"
#include "kventry.h"
#include "kvi.h"

int main() {
  const char* caption = LoadResourceString(1);
  std::printf("host: module loaded, resource 1 = \"%s\"\n", caption ? caption : "(none)");
  std::printf("host: StartModeler -> %d\n", KvI::StartModeler());
  std::printf("host: DisabledModelerHistory -> %d\n", KvI::DisabledModelerHistory());

  const KvI::Types codes[] = {KvI::kTypeControlVertex, KvI::kTypeCVCurve, KvI::kTypeTrimmedCurve};
  for (KvI::Types code : codes) {
    KvObject* object = KvI::Factory(code);
    std::printf("host: Factory(%d) -> %s", static_cast<int>(code), object ? "object" : "null");
    if (auto* cv = KvControlVertex::Cast(object)) {
      cv->SetPoint(1.0, 2.0, 3.0);
      cv->SetWeight(0.5);
      double x, y, z;
      cv->Point(x, y, z);
      std::printf(" (control vertex %g %g %g, weight %g)", x, y, z, cv->Weight());
    }
    std::printf("\n");
    delete object;
  }

  std::printf("host: StopModeler -> %d\n", KvI::StopModeler());
  return 0;
}
