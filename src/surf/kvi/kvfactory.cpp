// KvI::Factory: one empty object of a concrete class by its type code. It
// does no kernel work and takes no lock.
#include "kvblendcrv.h"
#include "kvcircle.h"
#include "kvcontrolvertex.h"
#include "kvcvcrv.h"
#include "kvfilletcrv.h"
#include "kvfitpntcrv.h"
#include "kvi.h"
#include "kvoffsetcrv.h"
#include "kvsimpleacissurface.h"

KvObject* KvI::Factory(Types t) {
  switch (t) {
    case kTypeControlVertex:
      return new KvControlVertex();
    case kTypeCVCurve:
      return new KvCVCurve();
    case kTypeFitPntCurve:
      return new KvFitPntCurve();
    case kTypeCircle:
      return new KvCircle();
    case kTypeOffsetCurve:
      return new KvOffsetCurve();
    case kTypeFilletCurve:
      return new KvFilletCurve();
    case kTypeChamferCurve:
      return new KvChamferCurve();
    case kTypeBlendCurve:
      return new KvBlendCurve();
    case kTypeSimpleAcisSurface:
      return new KvSimpleAcisSurface();
    // The factory also builds the curves on surfaces 109 and 112 and the
    // surfaces 201-206, 211-216 and 219; each returns null here until its
    // class is part of the library.
    default:
      return nullptr;
  }
}
