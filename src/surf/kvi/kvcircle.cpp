// KvCircle and KvEllipse: the arc's NURB form built into the wire body, and
// the arc carried through copies and transformations.
#include "kvcircle.h"

#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvutils.h"
#include "pzge/knots.h"
#include "pzge/nurbcurve.h"

namespace {

// Builds circular and elliptical arcs into the wire body as B-splines and keeps the source arc
// beside it. One template serves both kinds: its constructor reads the arc's NURB data from the
// geometry library, then creates the kernel curve inside a single modify block. Assignment and
// TransformBy handle the base class part first and the arc second.
constexpr double kArcKnotTolerance = 1e-9;

// Brings both arc kinds to the one type the NURB conversion is given; the elliptical overload
// passes its argument through without a copy.
PzGeEllipArc3d EllipseOf(PzGeCircArc3d const& arc) { return PzGeEllipArc3d(arc); }
PzGeEllipArc3d const& EllipseOf(PzGeEllipArc3d const& arc) { return arc; }

}  // namespace

// The arc's B-spline, always rational, marked closed when its ends meet
// and periodic when their tangents agree too; the flags follow the marks.
template <class Arc>
KvArcCurve<Arc>::KvArcCurve(Arc const& arc) : arc_(std::make_unique<Arc>(arc)) {
  const PzGeNurbCurve3d nurb(EllipseOf(*arc_));
  int degree = 0;
  bool rational = false, periodic = false;
  PzGeKnotVector knots(kArcKnotTolerance);
  PzArray<PzGePoint3d> points;
  PzArray<double> weights;
  nurb.getDefinitionData(degree, rational, periodic, knots, points, weights);
  if (periodic) closed_ = periodic_ = 1;
  const int n = points.logical_length();
  std::vector<position> positions(static_cast<std::size_t>(n));
  // The kernel curve is created as rational in every case, so a non-rational form needs these unit
  // weights.
  std::vector<double> weightValues(static_cast<std::size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    CopyPoint3d(positions[static_cast<std::size_t>(i)], points[i]);
    if (rational) weightValues[static_cast<std::size_t>(i)] = weights[i];
  }
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard bs{bs3_curve_from_ctrlpts(degree, TRUE, closed_, periodic_, n, positions.data(), weightValues.data(),
                                       resfit, knots.length(), knots.as_array(), resabs)};
    if (!bs.curve) return;
    // Marking comes before SetFromBs3Curve so that the wire is made from the marked curve. The
    // flags are only raised here: a result of 1 sets closed_ alone, 2 sets both.
    const int meeting = MarkMeetingEnds(bs.curve, PzGeTol(resfit, resabs));
    if (meeting >= 1) closed_ = 1;
    if (meeting == 2) periodic_ = 1;
    SetFromBs3Curve(bs.curve, true);
  });
}

template <class Arc>
KvArcCurve<Arc>& KvArcCurve<Arc>::operator=(const KvArcCurve& other) {
  if (this == &other) return *this;
  KvCurve::operator=(other);
  arc_ = std::make_unique<Arc>(*other.arc_);
  return *this;
}

template <class Arc>
KvI::errCode KvArcCurve<Arc>::TransformBy(PzGeMatrix3d const& matrix) {
  KvCurve::TransformBy(matrix);
  arc_->transformBy(matrix);
  return KvI::kSuccess;
}

// The member definitions live in this source file, so another arc type needs its own instantiation
// here and an EllipseOf overload.
template class KvArcCurve<PzGeCircArc3d>;
template class KvArcCurve<PzGeEllipArc3d>;

KvCircle::KvCircle(PzGePoint3d const& center, PzGeVector3d const& normal, PzGeVector3d const& refVector, double radius,
                   double startAngle, double endAngle)
    : KvArcCurve(PzGeCircArc3d(center, normal, refVector, radius, startAngle, endAngle)) {}

KvEllipse::KvEllipse(PzGePoint3d const& center, PzGeVector3d const& majorAxis, PzGeVector3d const& minorAxis,
                     double majorRadius, double minorRadius, double startAngle, double endAngle)
    : KvArcCurve(PzGeEllipArc3d(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle)) {}
