// KvI::Factory: one empty object of a concrete class by its type code. It
// does no kernel work and takes no lock.
#include "kvcontrolvertex.h"
#include "kvcvcrv.h"
#include "kvi.h"

KvObject* KvI::Factory(Types t) {
  switch (t) {
    case kTypeControlVertex:
      return new KvControlVertex();
    case kTypeCVCurve:
      return new KvCVCurve();
    // The factory also builds the curves 102-107, the curves on surfaces 109
    // and 112 and the surfaces 201-206, 211-216, 219 and 221; each returns
    // null here until its class is part of the library.
    default:
      return nullptr;
  }
}
