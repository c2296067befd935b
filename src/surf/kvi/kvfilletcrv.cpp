// KvFilletCurve and KvChamferCurve: the kernel's fillet of two curves,
// tried from moving start values until it cuts the sides asked for.
#include "kvfilletcrv.h"

#include <memory>
#include <utility>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvutils.h"

namespace {

constexpr int kMostTries = 10;
constexpr double kStartStep = 0.1;  // of a curve's range: how far a refused try moves its start value

enum class Corner { kFillet, kChamfer };

// The two coplanar working copies of the inputs.
struct CornerCopies {
  std::unique_ptr<KvCurve> c1, c2;
  double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
};

// The side to cut on the first curve: the end side when the corner leaves
// it along its direction; on the second: the start side when the corner
// arrives along its direction (not strict at 0).
void SidesOf(bs3_curve arc, CornerCopies const& w, double t1, double t2, KvCurveTrimPoint::TrimDirection& f,
             KvCurveTrimPoint::TrimDirection& e) {
  const interval range = bs3_curve_range(arc);
  position p;
  vector ts, te;
  bs3_curve_eval(range.start_pt(), arc, p, &ts);
  bs3_curve_eval(range.end_pt(), arc, p, &te);
  PzGePoint3d q;
  PzGeVector3d tan1, tan2;
  w.c1->Evaluate(t1, q, tan1);
  w.c2->Evaluate(t2, q, tan2);
  f = KvHostVector(ts).dotProduct(tan1) > 0.0 ? KvCurveTrimPoint::kEndSide : KvCurveTrimPoint::kStartSide;
  e = KvHostVector(te).dotProduct(tan2) >= 0.0 ? KvCurveTrimPoint::kStartSide : KvCurveTrimPoint::kEndSide;
}

// Moves a start value a tenth of its range towards the side to be kept.
void MoveStart(double& t, KvCurveTrimPoint::TrimDirection d, double lo, double hi) {
  if (d == KvCurveTrimPoint::kStartSide) t += kStartStep * (hi - lo);
  if (d == KvCurveTrimPoint::kEndSide) t -= kStartStep * (hi - lo);
}

// The straight segment between the two contact points.
bs3_curve ChamferSegment(CornerCopies const& w, double t1, double t2) {
  PzGePoint3d a, b;
  w.c1->Evaluate(t1, a);
  w.c2->Evaluate(t2, b);
  position pts[2];
  CopyPoint3d(pts[0], a);
  CopyPoint3d(pts[1], b);
  double achieved = 0.0;
  return bs3_curve_interp(2, pts, unit_vector(0, 0, 0), unit_vector(0, 0, 0), 0.0, achieved);
}

// Builds the corner between first and second into `corner` (off1 from the
// first curve, off2 from the second); `corner` keeps no body unless a try
// is accepted.
void BuildCorner(KvCurve& corner, Corner kind, KvCurve const* first, KvCurve const* second,
                 KvCurveTrimPoint const& pick1, KvCurveTrimPoint const& pick2, KvCurveTrimPoint& trim1,
                 KvCurveTrimPoint& trim2, double off1, double off2) {
  if (!first || !first->IsValid() || !second || !second->IsValid()) return;
  PzGeVector3d normal;
  if (!first->AreCoPlanar(second, normal)) return;
  CornerCopies w;
  w.c1.reset(KvCurve::Cast(first->Copy()));
  w.c2.reset(KvCurve::Cast(second->Copy()));
  MakeCurvesCoplanar(w.c1.get(), w.c2.get());
  double t1 = pick1.Parameter(), t2 = pick2.Parameter();
  trim1.SetDirection(pick1.Direction());
  trim2.SetDirection(pick2.Direction());
  w.c1->ParameterRange(w.lo1, w.hi1);
  w.c2->ParameterRange(w.lo2, w.hi2);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    unit_vector unitNormal;
    MakeUnitVector(unitNormal, normal);
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
      Bs3Guard arc{bs3_curve_fillet_curves(w.c1->GetBs3Curve(), off1, t1, w.c2->GetBs3Curve(), off2, t2, unitNormal)};
      if (arc.curve && w.c1->ParameterIsInRange(t1) && w.c2->ParameterIsInRange(t2)) {
        KvCurveTrimPoint::TrimDirection f, e;
        SidesOf(arc.curve, w, t1, t2, f, e);
        if (trim1.Direction() == KvCurveTrimPoint::kNoDirection) trim1.SetDirection(f);
        if (trim2.Direction() == KvCurveTrimPoint::kNoDirection) trim2.SetDirection(e);
        if (trim1.Direction() == f && trim2.Direction() == e) {
          Bs3Guard result{kind == Corner::kChamfer ? ChamferSegment(w, t1, t2) : std::exchange(arc.curve, nullptr)};
          if (result.curve && corner.SetFromBs3Curve(result.curve, true)) {
            trim1.SetParameter(t1);
            trim2.SetParameter(t2);
          }
          return;
        }
      }
      MoveStart(t1, trim1.Direction(), w.lo1, w.hi1);
      MoveStart(t2, trim2.Direction(), w.lo2, w.hi2);
    }
  });
}

}  // namespace

KvFilletCurve::KvFilletCurve(KvCurve const* first, KvCurve const* second, KvCurveTrimPoint const& pick1,
                             KvCurveTrimPoint const& pick2, KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2,
                             double radius) {
  BuildCorner(*this, Corner::kFillet, first, second, pick1, pick2, trim1, trim2, radius, radius);
}

KvChamferCurve::KvChamferCurve(KvCurve const* first, KvCurve const* second, KvCurveTrimPoint const& pick1,
                               KvCurveTrimPoint const& pick2, KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2,
                               double distance1, double distance2) {
  // The offsets reach the kernel crossed: distance2 from the first curve.
  BuildCorner(*this, Corner::kChamfer, first, second, pick1, pick2, trim1, trim2, distance2, distance1);
}
