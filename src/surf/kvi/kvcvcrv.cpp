// KvCVCurve: construction, knot and control-vertex edits, degree, weights
// and form, extension, edit by position and tangent, and storage.
#include "kvcvcrv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel/memory.h"
#include "kvblendcrv.h"
#include "kvblock.h"
#include "kvpendingedit.h"
#include "kvproceedural.h"
#include "kvstorage.h"
#include "kvutils.h"

namespace {

constexpr double kSeparationGapFactor = 5.0;  // coincident vertices are pulled apart by this many resfit
constexpr double kConicFitShare = 0.005;      // of the largest box extent: the cubic fit of a conic
// Chunk 1001 ends with the curve's own closed and periodic flags, while chunk 1000 stops after the
// arrays. Save writes 1001; Load accepts both ids and falls back on the stored B-spline marks for
// 1000.
constexpr std::uint16_t kChunkWithFlags = 1001;
constexpr std::uint16_t kChunkWithoutFlags = 1000;

// The one pending edit B-spline of all control-vertex curves.
using PendingCurveEdit = KvPendingEdit<bs3_curve_def, bs3_curve_delete>;

// Frees a kernel array when it leaves scope.
struct KernelArrayGuard {
  // Takes over an array handed out by MakeKnotVector. It is set up right after that call, so that
  // an early return or a kernel failure later in the scope still frees the knots.
  void* p = nullptr;
  ~KernelArrayGuard() { acis_discard(p); }
};

// Sets the marks inside the kernel's B-spline. They are separate from the closed_ and periodic_
// flags of the curve object, which callers set on their own.
void MarkClosedAndPeriodic(bs3_curve bs) {
  bs3_curve_set_closed(bs);
  bs3_curve_set_periodic(bs);
}

// 2 vertices: degree 1, 3: degree 2, 4 or more: degree 3.
int DegreeForCount(int n) { return std::min(std::max(n - 1, 1), 3); }

// A rebuilt B-spline of the data's degree over the given arrays, carrying
// the data's closed and periodic marks; null when the kernel refused them.
bs3_curve Rebuild(KvBs3Data const& data, logical rational, int numPoints, position const* points,
                  double const* weights, int numKnots, double const* knots) {
  // The degree is taken from `data`, so a caller that wants another degree must change data.degree
  // first. For a non-rational curve the weights are replaced by null, which lets callers pass the
  // pointer of an empty vector.
  bs3_curve bs = bs3_curve_from_ctrlpts(data.degree, rational, data.closed, data.periodic, numPoints, points,
                                        rational ? weights : nullptr, resfit, numKnots, knots, bs3_curve_knottol(),
                                        data.dim);
  if (bs && data.closed) bs3_curve_set_closed(bs);
  if (bs && data.periodic) MarkClosedAndPeriodic(bs);
  return bs;
}

// Out: the kernel vertex count and the degree of a valid curve, read in
// one block (the degree 0 and count 1 when the kernel failed). Result: 1
// when the count exceeds degree + 1, else 0.
int CountExceedsOrder(KvCurve const& c, int& count, int& degree) {
  count = 1;
  degree = 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(c.GetBs3Curve());
    count = data.numPoints;
    degree = data.degree;
  });
  return count > degree + 1 ? 1 : 0;
}

// The curve a source takes part with: a trimmed curve's kept part, held in
// `holder` (null when it keeps nothing), else the source itself.
KvCurve const* CurveInUse(KvCurve const* source, std::unique_ptr<KvCVCurve>& holder) {
  // When the source is trimmed, the returned pointer belongs to `holder` and lives no longer than
  // it; otherwise it is the caller's own source. Null means a trimmed curve without a usable kept
  // part, so callers must test the result.
  KvTrimmedCurve const* trimmed = KvTrimmedCurve::Cast(source);
  if (!trimmed) return source;
  holder.reset(KvCVCurve::Cast(KvI::Factory(KvI::kTypeCVCurve)));
  if (!holder || trimmed->GetTheCurveSubSet(*holder) != KvI::kSuccess) return nullptr;
  return holder.get();
}

}  // namespace

// ---- construction -------------------------------------------------------------------

void KvCVCurve::BuildFromControlVertices(int n, KvControlVertex const* cvs, int degree, int numKnots,
                                         double const* knots, int closed) {
  // The flags are set before the arguments are tested, so they are 1 even when the build stops at
  // the next line and leaves no B-spline.
  if (closed) closed_ = periodic_ = 1;
  if (!cvs || !knots || n < 2) return;
  const PzGeTol tol = KernelPointTolerance();
  // Ends that meet within tolerance also make the B-spline closed, but it is marked periodic only
  // when the caller asked for a closed curve.
  const bool join = closed || cvs[0].Point().isEqualTo(cvs[n - 1].Point(), tol);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    std::vector<position> points(static_cast<std::size_t>(n));
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      points[i] = KvKernelPosition(cvs[i].Point());
      weights[i] = cvs[i].Weight();
    }
    // The last vertex becomes an exact copy of the first, because meeting within tolerance is not
    // enough for a polygon that is handed over as closed. This comes before flattening and
    // separation, which work on the joined polygon.
    if (join) points[n - 1] = points[0];
    FlattenNearPlanarPoints(n, points.data());
    SeparateCoincidentPoints(n, points.data(), kSeparationGapFactor * resfit);
    Bs3Guard bs{bs3_curve_from_ctrlpts(degree, TRUE, join, closed ? TRUE : FALSE, n, points.data(), weights.data(),
                                       resfit, numKnots, knots, bs3_curve_knottol(), 3)};
    if (!bs.curve) return;
    MarkMeetingEnds(bs.curve, tol);
    if (closed) MarkClosedAndPeriodic(bs.curve);
    KvCurve::SetFromBs3Curve(bs.curve, true);
  });
}

// Derives the degree from the vertex count and makes a first knot vector just to get a valid
// curve; the real parametrisation comes from SetCentripetalKnots afterwards. The second pass
// starts from the parametrisation that the first one left.
KvCVCurve::KvCVCurve(int numCVs, KvControlVertex const* cvs, int closed) {
  KvKernelLock lock;  // held across the build and the re-parametrisation
  const int degree = DegreeForCount(numCVs);
  int numKnots = 0;
  double* knots = nullptr;
  MakeKnotVector(degree, numCVs, numKnots, knots);
  KernelArrayGuard knotsGuard{knots};
  BuildFromControlVertices(numCVs, cvs, degree, numKnots, knots, closed);
  if (!IsValid()) return;
  SetCentripetalKnots();
  SetCentripetalKnots();
}

// The order is the degree plus one, so order 4 builds a cubic. The caller's knots are kept: unlike
// the constructor without knots, this one does not re-parametrise the result.
KvCVCurve::KvCVCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots, double const* knots,
                     int closed) {
  BuildFromControlVertices(numCVs, cvs, order - 1, numKnots, knots, closed);
}

// Fits a B-spline to the evaluator within the tolerance. With a null evaluator, or when no fit
// comes back, the object stays without geometry, so callers should ask IsValid.
KvCVCurve::KvCVCurve(KvProceeduralCurve const* evaluator, double tolerance) {
  if (!evaluator) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard fit;
    InterpolateProceeduralCurve(evaluator, tolerance, fit.curve);
    if (fit.curve) KvCurve::SetFromBs3Curve(fit.curve, true);
  });
}

KvCVCurve::KvCVCurve(EDGE const* edge) {
  if (!edge || !edge->geometry()) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    const interval range = edge->param_range();
    curve const& equation = edge->geometry()->equation();
    double achieved = 0.0;
    Bs3Guard bs;
    // An intcurve already carries a B-spline, so the edge's range is cut out of it. Other curve
    // types have none and are converted over that range to within resfit.
    if (is_intcurve(&equation))
      bs.curve = bs3_curve_subset(static_cast<intcurve const&>(equation).cur(-1.0, 0), range, resfit, achieved);
    else
      bs.curve = bs3_curve_make_cur(equation, range.start_pt(), range.end_pt(), resfit, achieved);
    if (!bs.curve || !KvCurve::SetFromBs3Curve(bs.curve, true)) return;
    closed_ = equation.closed() ? 1 : 0;
    periodic_ = equation.periodic() ? 1 : 0;
  });
}

KvCVCurve::KvCVCurve(KvCurve const* source) {
  if (!source) return;
  // The source's flags, reached through the members this class inherits.
  closed_ = source->*(&KvCVCurve::closed_);
  // The flags are read before `source` is pointed at a trimmed curve's kept part. The pointer to
  // member is needed because C++ does not let a derived class name a protected member through a
  // plain base pointer, while &KvCVCurve::periodic_ has the base's member type and fits the
  // source.
  periodic_ = source->*(&KvCVCurve::periodic_);
  std::unique_ptr<KvCVCurve> keptPart;
  source = CurveInUse(source, keptPart);
  if (!source) return;
  // A control-vertex curve is copied as it stands, without flattening, separation or knot removal.
  // The kept part of a trimmed curve takes this path too, since CurveInUse delivers it as a
  // control-vertex curve.
  if (source->IsKindOf(KvI::kTypeCVCurve)) {
    Bs3Guard copy;
    source->GetCopyOfBs3Curve(copy.curve);
    if (copy.curve) KvCurve::SetFromBs3Curve(copy.curve, true);
    return;
  }
  if (!source->IsValid()) return;
  {
    KvKernelLock lock;
    KvKernelBlock(KvBlockForm::kModify, [&] {
      bs3_curve own = source->GetBs3Curve();
      const logical closed = bs3_curve_closed(own);
      const logical periodic = bs3_curve_periodic(own);
      // Declared outside the test below because `own` points into it until the rebuild is done.
      // The closed and periodic marks were read before, so they come from the source and not from
      // the cubic fit.
      Bs3Guard conicFit;
      if (source->IsKindOf(KvI::kTypeCircle) || source->IsKindOf(KvI::kTypeFilletCurve) ||
          source->IsKindOf(KvI::kTypeEllipse)) {
        // The fit tolerance grows with the size of the conic. A box of 200 by 100 by 0 has the
        // largest extent 200, which gives a tolerance of 0.005 * 200 = 1.0.
        const box b = bs3_curve_box(own, resfit);
        const vector extent = b.high() - b.low();
        const double largest = std::max({extent.x(), extent.y(), extent.z()});
        conicFit.curve = bs3_curve_cub_fit_to_conic(own, kConicFitShare * largest);
        own = conicFit.curve;
      }
      KvBs3Data data(own);
      // The rebuild below passes TRUE for rational, so a weight array must exist even when the
      // source had none.
      data.EnsureWeights();
      FlattenNearPlanarPoints(data.numPoints, data.points);
      SeparateCoincidentPoints(data.numPoints, data.points, kSeparationGapFactor * resfit);
      Bs3Guard rebuilt{bs3_curve_from_ctrlpts(data.degree, TRUE, closed, periodic, data.numPoints, data.points,
                                              data.weights, resfit, data.numKnots, data.knots, bs3_curve_knottol(),
                                              data.dim)};
      if (rebuilt.curve) KvCurve::SetFromBs3Curve(rebuilt.curve, true);
    });
  }
  // The rebuild keeps the source's knots, so knots of full multiplicity can still be there and are
  // thinned out here. The test skips this when no B-spline was installed.
  if (IsValid()) RemoveMultipleKnots();
}

// The pending edit is shared by all control-vertex curves and is looked up by the curve's address,
// so a dying curve must give up its entry. Otherwise a curve created later at the same address
// could be taken for the owner.
KvCVCurve::~KvCVCurve() { PendingCurveEdit::Drop(this); }

bool KvCVCurve::SetFromBs3Curve(bs3_curve_def*& curve) { return KvCurve::SetFromBs3Curve(curve, true); }

// ---- knots ---------------------------------------------------------------------------

KvI::errCode KvCVCurve::AddKnot(double t) {
  // The knot goes into a copy, and the curve changes only when that copy is installed. A degree-1
  // curve is then raised to degree 2: a two-vertex line has three vertices after the insertion,
  // just enough for that. The outcome of the raise does not affect the result.
  if (!IsValid()) return KvI::kFailure;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard copy;
    GetCopyOfBs3Curve(copy.curve);
    bs3_curve_add_knot(copy.curve, t, 1, resabs);
    installed = KvCurve::SetFromBs3Curve(copy.curve, true);
  });
  if (!installed) return KvI::kFailure;
  if (Degree() == 1) ChangeDegree(Order());
  return KvI::kSuccess;
}

KvI::errCode KvCVCurve::RemoveAKnot(double knot, int, int&) {
  if (!IsValid()) return KvI::kFailure;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(GetBs3Curve());
    // The comparison is exact, so callers must pass a value taken from the knot array itself.
    // Among equal entries the last index wins; which of them goes makes no difference to the
    // remaining array.
    int dropKnot = -1;
    for (int i = 0; i < data.numKnots; ++i)
      if (data.knots[i] == knot) dropKnot = i;
    if (dropKnot < 0) return;  // no such knot: nothing to remove
    int dropVertex = 0;
    // The vertex to drop is the one whose parameter lies nearest to the knot, the first one on a
    // tie. One vertex and one knot must go together to keep knots = vertices + degree + 1: a cubic
    // with 7 vertices and 11 knots becomes one with 6 and 10. The other vertices stay in place, so
    // the shape may change.
    double nearest = std::numeric_limits<double>::infinity();
    for (int j = 0; j < data.numPoints; ++j) {
      double tj = 0.0;
      AllControlVertexParameter(j, tj);
      if (std::fabs(tj - knot) < nearest) {
        nearest = std::fabs(tj - knot);
        dropVertex = j;
      }
    }
    data.EnsureWeights();
    std::vector<position> points(data.points, data.points + data.numPoints);
    std::vector<double> weights(data.weights, data.weights + data.numPoints);
    std::vector<double> knots(data.knots, data.knots + data.numKnots);
    points.erase(points.begin() + dropVertex);
    weights.erase(weights.begin() + dropVertex);
    knots.erase(knots.begin() + dropKnot);
    Bs3Guard rebuilt{Rebuild(data, data.rational, data.numPoints - 1, points.data(),
                             weights.data(), data.numKnots - 1, knots.data())};
    if (rebuilt.curve && KvCurve::SetFromBs3Curve(rebuilt.curve, false)) result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCVCurve::RemoveMultipleKnots() {
  if (!IsValid()) return KvI::kFailure;
  const int degree = Degree();
  // The knots of a degree-1 curve are its corners, not multiple knots.
  if (degree < 2 || HighestKnotMultiplicity() < degree) return KvI::kSuccess;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    std::vector<double> knots;
    {
      KvBs3Data data(GetBs3Curve());
      // The knots are copied out because RemoveAKnot replaces the curve's B-spline during the
      // walk.
      knots.assign(data.knots, data.knots + data.numKnots);
    }
    result = KvI::kSuccess;
    // The array is walked as it was and each multiplicity asked of the
    // current curve: a knot of full multiplicity loses one entry, once.
    const double first = knots.front(), last = knots.back();
    for (std::size_t i = 1; i < knots.size(); ++i) {
      const double x = knots[i];
      // The end knots are left alone, as their repetition is what makes the curve begin and end at
      // its end vertices.
      if (x == first || x == last) continue;
      // For a cubic with the inner knots 1, 1, 1, the first entry finds multiplicity 3 and one
      // knot is removed. The next two entries find multiplicity 2 and are passed over, so the
      // value ends with multiplicity 2.
      if (bs3_curve_knot_mult(GetBs3Curve(), x, resabs) != degree) continue;
      int removed = 0;
      result = RemoveAKnot(x, degree - 1, removed);
      if (result != KvI::kSuccess) return;
    }
  });
  return result;
}

// ---- control vertices -------------------------------------------------------------------

bool KvCVCurve::OpenCVMods() {
  // Starts an edit on a copy of the B-spline. SetControlVertexInner may then write several
  // vertices into that copy, and the curve itself keeps its old geometry until CloseCVMods
  // installs it.
  if (!IsValid()) return false;
  return PendingCurveEdit::Begin(this, [this] {
    bs3_curve copy = nullptr;
    GetCopyOfBs3Curve(copy);
    return copy;
  });
}

// Ends the edit begun by OpenCVMods. With `install` 0 the pending copy is dropped and the curve
// stays as it was. The result is false both for a dropped edit and for a refused installation, so
// SetControlVertex keeps the write's own error apart.
bool KvCVCurve::CloseCVMods(bool install) {
  bool installed = false;
  PendingCurveEdit::End(this, [&](bs3_curve_def*& pending) {
    if (!install) return;
    KvKernelBlock(KvBlockForm::kModify, [&] {
      FlattenNearPlanarCurve(pending);
      installed = KvCurve::SetFromBs3Curve(pending, true);
    });
  });
  return installed;
}

void KvCVCurve::BeginCVMods() { OpenCVMods(); }

void KvCVCurve::EndCVMods() { CloseCVMods(true); }

// Writes into the pending copy and fails when no edit is open for this curve. On a closed curve
// the kernel's first and last vertices are the seam and are not numbered for callers: with 8
// kernel vertices, the indices 0 to 5 stand for the kernel's 1 to 6.
KvI::errCode KvCVCurve::SetControlVertexInner(int i, KvControlVertex const& cv) {
  bs3_curve pending = PendingCurveEdit::Open(this);
  if (!pending || i < 0 || i >= NumberOfCV()) return KvI::kFailure;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(pending);
    data.EnsureWeights();
    const int n = data.numPoints;
    const int last = NumberOfCV() - 1;
    const PzGePoint3d target = cv.Point();
    // The vertex first: the kernel refuses a bad weight or point before any
    // seam vertex has moved.
    bs3_curve_set_ctrlpt(pending, i + (closed_ ? 1 : 0), KvKernelPosition(target), cv.Weight());
    if (closed_ && (i == 0 || i == last)) {
      const position* P = data.points;
      const double* W = data.weights;
      // With 8 kernel vertices, editing index 0 changes kernel vertex 1 and has vertex 6 across
      // the seam; editing index 5 is the mirror case. The seam lies between these two, so moving
      // either one requires a new seam vertex.
      const int across = i == 0 ? n - 2 : 1;  // the neighbour across the seam
      const int edited = i == 0 ? 1 : n - 2;  // the edited vertex's kernel index
      PzGePoint3d seam;
      double seamWeight = 0.0;
      MoveInnerControlVertex(KvHostPoint(P[across]), W[across], KvHostPoint(P[0]), W[0], target, cv.Weight(),
                             KvHostPoint(P[edited]), W[edited], seam, seamWeight);
      // The seam is stored twice, as the first and the last kernel vertex. Both must get the same
      // point and weight, or the closed curve would open.
      bs3_curve_set_ctrlpt(pending, 0, KvKernelPosition(seam), seamWeight);
      bs3_curve_set_ctrlpt(pending, n - 1, KvKernelPosition(seam), seamWeight);
    }
    result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCVCurve::SetControlVertex(int i, KvControlVertex const& cv) {
  if (!OpenCVMods()) return KvI::kFailure;
  const KvI::errCode written = SetControlVertexInner(i, cv);
  // The edit is closed on failure as well, without installing, so that a refused vertex does not
  // leave an edit open.
  const bool installed = CloseCVMods(written == KvI::kSuccess);
  if (written != KvI::kSuccess) return written;
  return installed ? KvI::kSuccess : KvI::kFailure;
}

KvI::errCode KvCVCurve::InsertCV(double t, int& index) {
  if (!IsValid()) return KvI::kFailure;
  if (!ParameterIsInRange(t)) return KvI::kParameterOutOfRange;
  KvKernelLock lock;  // held across the rebuild and the degree raise
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    double t0 = 0.0, t1 = 0.0;
    ParameterRange(t0, t1);
    const double knotTol = bs3_curve_knottol();
    // Parameters within the knot tolerance of either end are refused too, since a knot there would
    // merge with the end knots.
    if (t < t0 + knotTol || t > t1 - knotTol) {
      result = KvI::kParameterOutOfRange;
      return;
    }
    // The leg of the control polygon whose vertex parameters enclose t.
    const int count = AllNumberOfCV();
    int b = 0;
    double pa = 0.0, pb = 0.0;
    // Stops at the first vertex parameter above t, so pa <= t < pb holds and pb - pa cannot be
    // zero. If the loop stops at once or runs out, no leg encloses t and the insertion fails.
    for (; b < count; ++b) {
      pa = pb;
      AllControlVertexParameter(b, pb);
      if (pb > t) break;
    }
    if (b == 0 || b == count) return;
    const int a = b - 1;
    const PzGePoint3d A = AllControlVertex(a).Point(), B = AllControlVertex(b).Point();
    // The share of the leg that t has covered. With pa = 2, pb = 4 and t = 2.5 this is 1 - 1.5 / 2
    // = 0.25, so the new vertex lies a quarter of the way from A to B.
    const double s = 1.0 - (pb - t) / (pb - pa);
    const position q = KvKernelPosition(A + (B - A) * s);

    KvBs3Data data(GetBs3Curve());
    std::vector<position> points(data.points, data.points + data.numPoints);
    points.insert(points.begin() + a + 1, q);
    std::vector<double> weights;
    if (data.weights) {
      weights.assign(data.weights, data.weights + data.numPoints);
      weights.insert(weights.begin() + a + 1, 1.0);
    }
    std::vector<double> knots(data.knots, data.knots + data.numKnots);
    // Inserting before the first knot not below t keeps the array sorted. One new knot goes with
    // the one new vertex, which keeps the count rule. This is not a plain knot insertion: no other
    // vertex moves, so the shape may change.
    const auto at = std::lower_bound(knots.begin() + 1, knots.end(), t);
    knots.insert(at, t);
    Bs3Guard rebuilt{Rebuild(data, data.rational, data.numPoints + 1, points.data(),
                             weights.data(), data.numKnots + 1, knots.data())};
    if (!rebuilt.curve || !KvCurve::SetFromBs3Curve(rebuilt.curve, true)) return;
    // The new vertex has the kernel index a + 1. On a periodic curve, kernel vertex 0 is the seam
    // and is not counted for callers, so the index reported is one lower.
    index = data.periodic ? a : a + 1;
    result = KvI::kSuccess;
  });
  if (result == KvI::kSuccess && Degree() == 1) IncreaseDegree();
  return result;
}

KvI::errCode KvCVCurve::RemoveControlPoint(int i) {
  if (!IsValid()) return KvI::kFailure;
  KvKernelLock lock;  // held from the seam edit to the end of the rebuild
  const int degree = Degree();
  // A curve needs at least degree + 1 vertices, so a cubic with 4 vertices is refused. This is
  // tested before the index.
  if (AllNumberOfCV() <= degree + 1) return KvI::kCannotRemoveControlPoint;
  const int last = NumberOfCV() - 1;
  if (i < 0 || i > last) return KvI::kFailure;
  // The geometry before the seam edit comes back when the removal fails.
  Bs3Guard before;
  GetCopyOfBs3Curve(before.curve);
  // Next to the seam, the vertex is first moved onto its inner neighbour. SetControlVertex then
  // recomputes the seam for that place, which is where the seam's neighbour will be once the
  // vertex is gone.
  if (closed_ && (i == 0 || i == last)) {
    if (const KvI::errCode moved = SetControlVertex(i, ControlVertex(i == 0 ? 1 : last - 1)); moved != KvI::kSuccess)
      return moved;
  }
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(GetBs3Curve());
    const int drop = i + (closed_ ? 1 : 0);
    std::vector<position> points(data.points, data.points + data.numPoints);
    points.erase(points.begin() + drop);
    std::vector<double> weights;
    if (data.weights) {
      weights.assign(data.weights, data.weights + data.numPoints);
      weights.erase(weights.begin() + drop);
    }
    int numKnots = 0;
    double* knots = nullptr;
    // The knots are made anew for one vertex less instead of dropping an old one, and are then
    // fitted to the new polygon by SetCentripetalKnots.
    MakeKnotVector(degree, data.numPoints - 1, numKnots, knots);
    KernelArrayGuard knotsGuard{knots};
    Bs3Guard rebuilt{Rebuild(data, data.rational, data.numPoints - 1, points.data(),
                             weights.data(), numKnots, knots)};
    installed = rebuilt.curve && KvCurve::SetFromBs3Curve(rebuilt.curve, true);
  });
  if (!installed) {
    // Needed because the seam edit above was already installed in the curve when the rebuild
    // failed.
    if (before.curve) KvCurve::SetFromBs3Curve(before.curve, false);
    return KvI::kFailure;
  }
  SetCentripetalKnots();
  SetCentripetalKnots();
  return KvI::kSuccess;
}

int KvCVCurve::SafeToRemoveControlPoint(int& removable) {
  removable = 0;
  if (!IsValid()) return 0;
  int count = 0, degree = 0;
  const int safe = CountExceedsOrder(*this, count, degree);
  // A cubic with 6 vertices can lose 6 - 3 - 1 = 2 of them. After a failed kernel read, the preset
  // count 1 and degree 0 give 0.
  removable = count - degree - 1;
  return safe;
}

KvI::errCode KvCVCurve::RedistributeControlPoints(double tolerance) {
  if (!IsValid()) return KvI::kFailure;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // The adapter lets the fitting routine evaluate this very curve, so the new B-spline must be
    // complete before it replaces the old one.
    const ProceeduralKvCurve adapter(this);
    Bs3Guard fit;
    InterpolateProceeduralCurve(&adapter, tolerance, fit.curve);
    // No fit, or one with more vertices than the curve: the curve stays.
    if (!fit.curve || bs3_curve_num_ctlpts(fit.curve) > AllNumberOfCV()) return;
    installed = KvCurve::SetFromBs3Curve(fit.curve, true);
  });
  if (!installed) return KvI::kFailure;
  return MakeRational();
}

KvI::errCode KvCVCurve::RedistributeControlPoints(int count) {
  if (count < 4 || !IsValid()) return KvI::kFailure;
  SetCentripetalKnots();
  const KvI::errCode result = SetCentripetalKnots();
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // A cubic through m points with a given derivative at both ends has m + 2 vertices, so count -
    // 2 points yield the wanted count. The lower limit of 4 guarantees two points, which keeps m -
    // 1 above zero.
    const int m = count - 2;
    double a = 0.0, b = 0.0;
    ParameterRange(a, b);
    std::vector<position> points(static_cast<std::size_t>(m));
    std::vector<double> params(static_cast<std::size_t>(m));
    PzGeVector3d startDerivative, endDerivative;
    for (int j = 0; j < m; ++j) {
      // Spreads the samples evenly: with count 6 and the range 0 to 3 they lie at 0, 1, 2 and 3.
      // The last one is set to b directly, so that rounding cannot put it beyond the end.
      params[j] = j == m - 1 ? b : a + (b - a) * j / (m - 1);
      PzGePoint3d p;
      PzGeVector3d d;
      Evaluate(params[j], p, d);
      points[j] = KvKernelPosition(p);
      if (j == 0) startDerivative = d;
      if (j == m - 1) endDerivative = d;
    }
    Bs3Guard cubic{bs3_curve_interp_knots(m, points.data(), params.data(),
                                          vector(startDerivative.x, startDerivative.y, startDerivative.z),
                                          vector(endDerivative.x, endDerivative.y, endDerivative.z))};
    installed = KvCurve::SetFromBs3Curve(cubic.curve, true);
  });
  if (!installed) return KvI::kFailure;
  if (MakeRational() != KvI::kSuccess) return KvI::kFailure;
  return result;
}

// ---- degree, weights and form ---------------------------------------------------------------

KvI::errCode KvCVCurve::ChangeDegree(int degree) {
  if (!IsValid()) return KvI::kFailure;
  // Tested before the lower limit, so asking a degree-1 curve for degree 1 succeeds although
  // degree 1 is otherwise refused.
  if (degree == Order() - 1) return KvI::kSuccess;
  if (degree <= 1) return KvI::kDegreeBelowTwo;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(GetBs3Curve());
    // Degree d needs d + 1 vertices: with 4 vertices, degree 3 is accepted and degree 4 is
    // refused.
    if (degree > data.numPoints - 1) {
      result = KvI::kDegreeNotBelowCount;
      return;
    }
    data.EnsureWeights();
    int numKnots = 0;
    double* knots = nullptr;
    MakeKnotVector(degree, data.numPoints, numKnots, knots);
    KernelArrayGuard knotsGuard{knots};
    // Rebuild reads the degree from here. The vertices and weights are kept and get a new knot
    // vector, so this is not an exact degree elevation and the shape may change.
    data.degree = degree;
    Bs3Guard rebuilt{
        Rebuild(data, TRUE, data.numPoints, data.points, data.weights, numKnots, knots)};
    if (!rebuilt.curve || !KvCurve::SetFromBs3Curve(rebuilt.curve, false)) return;
    result = KvI::kSuccess;
    SetCentripetalKnots();
    SetCentripetalKnots();
  });
  return result;
}

KvI::errCode KvCVCurve::IncreaseDegree() { return ChangeDegree(Order()); }

// The order is the degree plus one, so Order() - 2 is one degree lower: a cubic of order 4 goes to
// degree 2. A degree-2 curve asks for degree 1 and gets kDegreeBelowTwo.
KvI::errCode KvCVCurve::ReduceDegree() { return ChangeDegree(Order() - 2); }

int KvCVCurve::SafeToIncreaseDegree(int& maxDegree) {
  maxDegree = 0;
  if (!IsValid()) return 0;
  int count = 0, degree = 0;
  const int safe = CountExceedsOrder(*this, count, degree);
  // The vertex count limits the degree. A cubic with 4 vertices reports 3 here with the result 0,
  // since it is already at its limit.
  maxDegree = count - 1;
  return safe;
}

KvI::errCode KvCVCurve::MakeRational() {
  if (!IsValid()) return KvI::kFailure;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard copy;
    GetCopyOfBs3Curve(copy.curve);
    // Works on a copy and checks the rational mark before installing, so a failed conversion
    // leaves the curve unchanged.
    MakeBs3CurveRational(copy.curve);
    if (!bs3_curve_rational(copy.curve)) return;
    installed = KvCurve::SetFromBs3Curve(copy.curve, false);
  });
  return installed ? KvI::kSuccess : KvI::kFailure;
}

KvI::errCode KvCVCurve::ChangeToOpen() {
  // Clears the object's flags and leaves the B-spline as it is. Since closed_ decides the index
  // shift in SetControlVertexInner, index i now means kernel vertex i instead of i + 1.
  closed_ = periodic_ = 0;
  return KvI::kSuccess;
}

// Chooses among three cases by the end points and unit end tangents: ends that meet smoothly need
// new flags only, ends that meet in a corner get a smoothed seam, and ends apart get a closing
// span. The flags change only once the geometry step has succeeded.
KvI::errCode KvCVCurve::ChangeToPeriodic() {
  if (closed_) return KvI::kSuccess;
  if (!IsValid()) return KvI::kFailure;
  const PzGeTol tol = KernelPointTolerance();
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  PzGePoint3d p0, p1;
  PzGeVector3d d0, d1;
  Evaluate(a, p0, d0);
  Evaluate(b, p1, d1);
  d0 = KvUnitOrZero(d0);
  d1 = KvUnitOrZero(d1);
  const bool meet = p0.isEqualTo(p1, tol);
  Tab<double> unique;
  if (meet) UniqueKnots(unique);
  KvKernelLock lock;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bool installed = false;
    if (meet && d0.isEqualTo(d1, tol)) {
      installed = true;  // smoothly closed already: only the marks change
    } else if (meet) {
      // A corner at the seam: a knot in the middle of the first and the last
      // span gives room to put the seam on the line between its neighbours.
      KvBs3Data before(GetBs3Curve());
      // `before` keeps the vertices and weights from before the edit, which are still needed while
      // `copy` is being changed.
      before.EnsureWeights();
      const position* P = before.points;
      const double* W = before.weights;
      const int n = before.numPoints;
      const int c = unique.count();
      Bs3Guard copy;
      GetCopyOfBs3Curve(copy.curve);
      // The two new knots add one vertex each, so n vertices become n + 2. With n = 5 the copy has
      // the indices 0 to 6: 1 and n = 5 are the seam's neighbours, 0 and n + 1 = 6 the seam
      // itself.
      bs3_curve_add_knot(copy.curve, unique[0] + (unique[1] - unique[0]) * 0.5, 1, resabs);
      bs3_curve_add_knot(copy.curve, unique[c - 2] + (unique[c - 1] - unique[c - 2]) * 0.5, 1, resabs);
      MarkClosedAndPeriodic(copy.curve);
      const position q1 = P[0] + 0.5 * (P[1] - P[0]);
      const position q2 = P[0] + 0.5 * (P[n - 2] - P[0]);
      bs3_curve_set_ctrlpt(copy.curve, 1, q1, W[0]);
      bs3_curve_set_ctrlpt(copy.curve, n, q2, W[n - 1]);
      const double w1 = (q1 - P[0]).len(), w2 = (q2 - P[0]).len();
      // The seam divides the line from q1 to q2 in the ratio of the old half legs. With w1 = 1 and
      // w2 = 3 it lies a quarter of the way along. Being on one line with both neighbours is what
      // removes the corner.
      const position seam = q1 + (w1 / (w1 + w2)) * (q2 - q1);
      bs3_curve_set_ctrlpt(copy.curve, 0, seam, W[0]);
      bs3_curve_set_ctrlpt(copy.curve, n + 1, seam, W[0]);
      MarkClosedAndPeriodic(copy.curve);
      installed = KvCurve::SetFromBs3Curve(copy.curve, false);
    } else {
      // Ends apart: a closing span from the end back to the start, leaving
      // along the end tangent and arriving along the start tangent.
      const position ends[2] = {KvKernelPosition(p1), KvKernelPosition(p0)};
      unit_vector leave, arrive;
      MakeUnitVector(leave, d1);
      MakeUnitVector(arrive, d0);
      double achieved = 0.0;
      Bs3Guard span{bs3_curve_interp(2, ends, leave, arrive, resfit, achieved)};
      Bs3Guard copy;
      GetCopyOfBs3Curve(copy.curve);
      Bs3Guard joined{bs3_curve_connect(copy.curve, span.curve)};
      if (!joined.curve) return;
      copy.curve = span.curve = nullptr;  // consumed by the connection
      MarkClosedAndPeriodic(joined.curve);
      installed = KvCurve::SetFromBs3Curve(joined.curve, false);
    }
    if (!installed) return;
    closed_ = periodic_ = 1;
    // The connection can leave knots of full multiplicity where the pieces meet, so they are
    // thinned out here. The flags stay set even if this step reports a failure.
    result = RemoveMultipleKnots();
  });
  return result;
}

// ---- shape edits -----------------------------------------------------------------------------

KvI::errCode KvCVCurve::Extend(double t, PzGePoint3d point) {
  if (!IsValid()) return KvI::kFailure;
  if (closed_) return KvI::kClosedCurveExtension;
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  // The parameter serves just to choose the end to extend; its exact value has no further
  // influence.
  const bool atStart = PointNearestToStart(t);
  PzGePoint3d end;
  PzGeVector3d direction;
  Evaluate(atStart ? a : b, end, direction);
  if (atStart) direction = -direction;  // away from the curve
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    const position ends[2] = {KvKernelPosition(end), KvKernelPosition(point)};
    unit_vector leave;
    MakeUnitVector(leave, direction);
    double achieved = 0.0;
    // The span leaves the curve along its end tangent, so the extension starts smoothly. No
    // direction is given for the far end.
    Bs3Guard span{bs3_curve_interp(2, ends, leave, unit_vector(), resfit, achieved)};
    Bs3Guard copy;
    GetCopyOfBs3Curve(copy.curve);
    // The kernel joins the span at the end it shares with the curve: at the
    // start the span is reversed and put in front.
    Bs3Guard joined{bs3_curve_connect(copy.curve, span.curve)};
    if (!joined.curve) return;
    copy.curve = span.curve = nullptr;  // consumed by the connection
    installed = KvCurve::SetFromBs3Curve(joined.curve, false);
  });
  if (!installed) return KvI::kFailure;
  // The joint can carry a knot of full multiplicity. If its removal fails, that error is returned
  // although the extended curve is already installed.
  return RemoveMultipleKnots();
}

KvI::errCode KvCVCurve::EditCurveByPositionAndTangent(double t, PzGePoint3d const& point,
                                                      PzGeVector3d const& tangent) {
  if (!IsValid()) return KvI::kFailure;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard copy;
    GetCopyOfBs3Curve(copy.curve);
    unit_vector direction;
    // Only the direction of the tangent is handed on; its length is lost. The kernel works on the
    // copy, so a refusal leaves the curve as it was.
    MakeUnitVector(direction, tangent);
    if (!bs3_curve_modify(copy.curve, KvKernelPosition(point), direction, t)) return;
    installed = KvCurve::SetFromBs3Curve(copy.curve, true);
  });
  if (!installed) return KvI::kFailure;
  return RemoveMultipleKnots();
}

// ---- storage -----------------------------------------------------------------------------------

namespace {

// The fields of a stored curve, in file order.
struct StoredCurve {
  // The marks describe the stored B-spline, while closedFlag and periodicFlag hold the object's
  // own flags. The 32-bit types fix the size of each field in the file.
  std::int32_t closedMark = 0, periodicMark = 0, rational = 0, n = 0, degree = 0, k = 0;
  std::vector<double> knots;
  std::vector<position> points;
  std::vector<double> weights;
  std::int32_t closedFlag = 0, periodicFlag = 0;
};

// Counts that can form a curve, with every array within one 32-bit read.
bool CountsFormACurve(StoredCurve const& s) {
  constexpr std::int64_t kMaxDoubles = std::numeric_limits<std::uint32_t>::max() / sizeof(double);
  // The sums are formed in 64 bits, so a huge stored degree or count cannot overflow and slip
  // through. A cubic with 4 vertices must have 8 knots. As the knots outnumber the vertices, the
  // limit on k bounds the weight array as well.
  return s.degree >= 1 && s.n >= static_cast<std::int64_t>(s.degree) + 1 &&
         static_cast<std::int64_t>(s.k) == static_cast<std::int64_t>(s.n) + s.degree + 1 &&
         (s.rational == 0 || s.rational == 1) && s.k <= kMaxDoubles;
}

}  // namespace

IOResult KvCVCurve::Save(ISave* stream) const {
  if (!stream || !IsValid()) return IO_ERROR;
  StoredCurve s;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(GetBs3Curve());
    s.closedMark = data.closed ? 1 : 0;
    s.periodicMark = data.periodic ? 1 : 0;
    s.rational = data.rational ? 1 : 0;
    s.n = data.numPoints;
    s.degree = data.degree;
    s.k = data.numKnots;
    s.knots.assign(data.knots, data.knots + data.numKnots);
    s.points.assign(data.points, data.points + data.numPoints);
    if (data.weights) s.weights.assign(data.weights, data.weights + data.numPoints);
  });
  // The data is gathered before the chunk is begun, so a failed kernel read ends here with nothing
  // written to the stream.
  if (s.points.empty()) return IO_ERROR;
  stream->BeginChunk(kChunkWithFlags);
  KvFieldWriter w(stream);
  for (std::int32_t v : {s.closedMark, s.periodicMark, s.rational, s.n, s.degree, s.k}) w.Int(v);
  w.Write(s.knots.data(), sizeof(double) * s.knots.size());
  for (position const& p : s.points)
    for (double c : {p.x(), p.y(), p.z()}) w.Write(&c, sizeof c);
  if (s.rational) w.Write(s.weights.data(), sizeof(double) * s.weights.size());
  w.Int(closed_);
  w.Int(periodic_);
  stream->EndChunk();
  return w.Result();
}

IOResult KvCVCurve::Load(ILoad* stream) {
  if (!stream) return IO_ERROR;
  if (const IOResult opened = stream->OpenChunk(); opened != IO_OK) return opened;
  const std::uint16_t id = stream->CurChunkID();
  if (id != kChunkWithFlags && id != kChunkWithoutFlags) {
    stream->CloseChunk();
    return IO_ERROR;
  }
  StoredCurve s;
  KvFieldReader r(stream);
  for (std::int32_t* v : {&s.closedMark, &s.periodicMark, &s.rational, &s.n, &s.degree, &s.k}) r.Int(*v);
  // The counts come from the file and must be tested here, before they size the array reads below.
  if (r.Ok() && !CountsFormACurve(s)) r.Fail();
  r.Doubles(s.k, s.knots);
  r.Points(s.n, s.points);
  if (s.rational) r.Doubles(s.n, s.weights);
  if (id == kChunkWithFlags) {
    r.Int(s.closedFlag);
    r.Int(s.periodicFlag);
  } else {
    // Chunk 1000 has no flag fields, so the marks of the stored B-spline take their place.
    s.closedFlag = s.closedMark;
    s.periodicFlag = s.periodicMark;
  }
  bool installed = false;
  if (r.Ok()) {
    const PzGeTol tol = KernelPointTolerance();
    KvKernelBlock(KvBlockForm::kModify, [&] {
      // The B-spline is built open and marked afterwards, from its meeting ends and from the
      // stored flags. The object's flags follow only when the installation succeeded, so a failed
      // load leaves them unchanged.
      Bs3Guard bs{bs3_curve_from_ctrlpts(s.degree, s.rational ? TRUE : FALSE, FALSE, FALSE, s.n, s.points.data(),
                                         s.rational ? s.weights.data() : nullptr, resfit, s.k, s.knots.data(),
                                         bs3_curve_knottol(), 3)};
      if (!bs.curve) return;
      MarkMeetingEnds(bs.curve, tol);
      if (s.closedFlag) bs3_curve_set_closed(bs.curve);
      if (s.periodicFlag) bs3_curve_set_periodic(bs.curve);
      installed = KvCurve::SetFromBs3Curve(bs.curve, true);
    });
    if (installed) {
      closed_ = s.closedFlag;
      periodic_ = s.periodicFlag;
    } else {
      r.Fail();
    }
  }
  // Reached after failed reads too: once OpenChunk has succeeded, the chunk must be closed on each
  // way out.
  stream->CloseChunk();
  return r.Result();
}

// ---- joining two curves ----------------------------------------------------------------

namespace {

// The end of a curve that a join uses: whether it is the start, its point
// and its unit tangent.
struct JoinEnd {
  bool atStart = false;
  PzGePoint3d point;
  PzGeVector3d tangent;
};

// `near` just selects the end. The tangent points along rising parameters at either end, so it
// leads into the curve at the start and out of it at the end.
JoinEnd JoinEndOf(KvCurve const* c, double near) {
  JoinEnd end;
  end.atStart = c->PointNearestToStart(near) != 0;
  double lo = 0.0, hi = 0.0;
  c->ParameterRange(lo, hi);
  c->Evaluate(end.atStart ? lo : hi, end.point, end.tangent);
  end.tangent = KvUnitOrZero(end.tangent);
  return end;
}

// A copy of the curve's B-spline turned so that the joined end comes last
// (first piece) or first (second piece).
bs3_curve OrientedCopy(KvCurve const* c, bool reverse) {
  bs3_curve copy = nullptr;
  c->GetCopyOfBs3Curve(copy);
  if (copy && reverse) bs3_curve_reverse(copy);
  return copy;
}

// Both pieces end in the weighted mean of their joined end vertices, so
// that the connection meets exactly.
void WeldEnds(bs3_curve a, bs3_curve b) {
  KvBs3Data da(a), db(b);
  da.EnsureWeights();
  db.EnsureWeights();
  const int last = da.numPoints - 1;
  const double wa = da.weights[last], wb = db.weights[0];
  // The origin is subtracted because kernel positions cannot be scaled or added, while vectors
  // can. With x = 10 at weight 1 and x = 10.3 at weight 2, the mean is (10 + 20.6) / 3 = 10.2 and
  // the common weight 1.5.
  const position mean = position(0, 0, 0) + ((da.points[last] - position(0, 0, 0)) * wa +
                                             (db.points[0] - position(0, 0, 0)) * wb) / (wa + wb);
  const double weight = (wa + wb) / 2.0;
  bs3_curve_set_ctrlpt(a, last, mean, weight);
  bs3_curve_set_ctrlpt(b, 0, mean, weight);
}

// The B-spline over the control polygon of a followed by that of b (b's
// first vertex left out when it lies within tolerance of a's last), with
// clamped uniform knots of the higher degree; null when the kernel refused.
bs3_curve ConcatenatedPolygons(bs3_curve a, bs3_curve b, double tolerance) {
  KvBs3Data da(a), db(b);
  da.EnsureWeights();
  db.EnsureWeights();
  // Polygons of 4 and 5 vertices whose joined ends coincide give 8 vertices; leaving the double
  // vertex in would give 9. The polygon is kept but the shapes of both curves are not.
  const int skip = (da.points[da.numPoints - 1] - db.points[0]).len() < tolerance ? 1 : 0;
  std::vector<position> points(da.points, da.points + da.numPoints);
  std::vector<double> weights(da.weights, da.weights + da.numPoints);
  points.insert(points.end(), db.points + skip, db.points + db.numPoints);
  weights.insert(weights.end(), db.weights + skip, db.weights + db.numPoints);
  const int n = static_cast<int>(points.size());
  const int degree = std::max(da.degree, db.degree);
  int numKnots = 0;
  double* knots = nullptr;
  MakeKnotVector(degree, n, numKnots, knots);
  const KernelArrayGuard knotsGuard{knots};
  return bs3_curve_from_ctrlpts(degree, TRUE, FALSE, FALSE, n, points.data(), weights.data(), resfit, numKnots,
                                knots, bs3_curve_knottol());
}

// r = connect(r, piece); the piece is consumed on success. Result: false
// when the kernel could not connect them (both still held).
bool ConnectInto(Bs3Guard& r, Bs3Guard& piece) {
  bs3_curve joined = bs3_curve_connect(r.curve, piece.curve);
  if (!joined) return false;
  // The old pointer is overwritten without being freed, because the connection has consumed both
  // pieces. Clearing `piece` keeps its guard from freeing it a second time.
  r.curve = joined;
  piece.curve = nullptr;
  return true;
}

}  // namespace

KvCVCurve::KvCVCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond, int merge,
                     double tolerance, double tension1, double tension2) {
  if (!first || !first->IsValid() || !second || !second->IsValid()) return;
  const JoinEnd e1 = JoinEndOf(first, nearFirst);
  const JoinEnd e2 = JoinEndOf(second, nearSecond);
  std::unique_ptr<KvCVCurve> kept1, kept2;
  KvCurve const* use1 = CurveInUse(first, kept1);
  KvCurve const* use2 = CurveInUse(second, kept2);
  if (!use1 || !use2) return;
  PzGeTol joinTolerance;
  {
    KvKernelLock lock;
    joinTolerance = PzGeTol(tolerance, resfit);
  }
  // Both signs of the tangent count as parallel, because the tangents follow the parameters and
  // not the direction of travel: joining two curves end to end smoothly gives opposite tangents.
  const bool parallel = e1.point.isEqualTo(e2.point, joinTolerance) &&
                        (e1.tangent.isEqualTo(e2.tangent, joinTolerance) ||
                         e1.tangent.isEqualTo(-e2.tangent, joinTolerance));
  std::unique_ptr<KvBlendCurve> bridge;
  // A bridge is needed only when the ends do not already meet in parallel and no merging was asked
  // for.
  if (!parallel && !merge)
    bridge = std::make_unique<KvBlendCurve>(use1, use2, nearFirst, nearSecond, tension1, tension2);
  {
    KvKernelLock lock;
    KvKernelBlock(KvBlockForm::kModify, [&] {
      // Turns the pieces so that the first ends and the second begins at the joint. The originals
      // are not touched, as both are copies owned by the guards.
      Bs3Guard a{OrientedCopy(use1, e1.atStart)}, b{OrientedCopy(use2, !e2.atStart)};
      if (!a.curve || !b.curve) return;
      // Merging replaces both shapes by one curve over the combined polygon and leaves the block
      // here, so the connection steps below do not apply to it.
      if (!parallel && merge) {
        Bs3Guard joined{ConcatenatedPolygons(a.curve, b.curve, tolerance)};
        if (joined.curve) KvCurve::SetFromBs3Curve(joined.curve, false);
        return;
      }
      if (parallel) {
        // The ends were found equal within tolerance only, so they are made identical before the
        // connection.
        WeldEnds(a.curve, b.curve);
      } else {
        Bs3Guard g;
        if (!bridge->IsValid() || bridge->GetCopyOfBs3Curve(g.curve) != KvI::kSuccess) return;
        if (!ConnectInto(a, g)) return;
      }
      // The second curve comes last, after the bridge if there is one. A refused connection leaves
      // this object without geometry, and the guards free the pieces that were not consumed.
      if (!ConnectInto(a, b)) return;
      // The two outer ends of the joined curve may meet as well, in which case the result is a
      // closed curve.
      MarkMeetingEnds(a.curve, joinTolerance);
      KvCurve::SetFromBs3Curve(a.curve, false);
    });
  }
  if (IsValid()) RemoveMultipleKnots();
}
