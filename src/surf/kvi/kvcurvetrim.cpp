/*
 * Serialises trim points and narrows a curve's parameter range by them without touching its
 * geometry. Start and end trims sit in separate tables sorted by parameter, and the range is read
 * from their innermost entries. Extraction cuts that range out of the base B-spline, installs it
 * in a control-vertex curve and deletes the temporary piece. A curve lying on a spline surface is
 * refused as a new sub-curve, but can yield that surface instead.
 */
#include "kvcurvetrim.h"

#include <algorithm>
#include <cstdint>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel/memory.h"
#include "kernel/spline.h"
#include "kvblock.h"
#include "kvcvcrv.h"
#include "kvcvsurf.h"

namespace {
constexpr std::uint16_t kTrimPointChunk = 1000;

// Reads sizeof(T) bytes into value, storing them only when the read
// delivered them all. Result: the read's result.
template <class T>
IOResult ReadField(ILoad* load, T& value) {
  T read{};
  std::uint32_t got = 0;
  const IOResult result = load->Read(&read, sizeof read, &got);
  if (result == IO_OK) value = read;
  return result;
}

void AppendSorted(Tab<KvCurveTrimPoint>& table, KvCurveTrimPoint const& point) {
  table.append(1, &point);
  // The sort keeps the innermost start trim last and the innermost end trim first, where
  // ParameterRange picks them up. Points with equal parameters stay in insertion order.
  std::stable_sort(table.data(), table.data() + table.count(),
                   [](KvCurveTrimPoint const& a, KvCurveTrimPoint const& b) { return a.Parameter() < b.Parameter(); });
}

}  // namespace

IOResult KvCurveTrimPoint::Save(ISave* save) const {
  if (!save) return IO_ERROR;
  std::uint32_t written = 0;
  save->BeginChunk(kTrimPointChunk);
  IOResult result = save->Write(&parameter_, sizeof parameter_, &written);
  if (result == IO_OK) {
    // The copy fixes the stored width at four bytes.
    const std::int32_t direction = direction_;
    result = save->Write(&direction, sizeof direction, &written);
  }
  // The chunk is closed after a failed write too, so begin and end stay paired.
  save->EndChunk();
  return result;
}

IOResult KvCurveTrimPoint::Load(ILoad* load) {
  if (!load) return IO_ERROR;
  const IOResult opened = load->OpenChunk();
  if (opened != IO_OK) return opened;
  // A chunk with another id keeps this error, and both fields stay as they were.
  IOResult result = IO_ERROR;
  if (load->CurChunkID() == kTrimPointChunk) {
    result = ReadField(load, parameter_);
    if (result == IO_OK) {
      std::int32_t direction = direction_;
      result = ReadField(load, direction);
      direction_ = static_cast<TrimDirection>(direction);
    }
  }
  load->CloseChunk();
  return result;
}

// ---- the trimmed curve -------------------------------------------------------------

KvTrimmedCurve::KvTrimmedCurve(KvCurve const& curve) : KvCurve(curve) {
  if (KvTrimmedCurve const* trimmed = KvTrimmedCurve::Cast(&curve)) {
    startTrims_ = trimmed->startTrims_;
    endTrims_ = trimmed->endTrims_;
  }
  // The base constructor copied both flags. A closed flag left set would hide the first and last
  // control vertices.
  closed_ = 0;
  periodic_ = 0;
}

KvTrimmedCurve& KvTrimmedCurve::operator=(const KvTrimmedCurve& other) {
  if (this == &other) return *this;
  KvCurve::operator=(other);
  startTrims_ = other.startTrims_;
  endTrims_ = other.endTrims_;
  return *this;
}

KvI::errCode KvTrimmedCurve::ParameterRange(double& start, double& end) const {
  KvCurve::ParameterRange(start, end);
  // The latest start and the earliest end win: on [0, 1], start trims 0.2 and 0.5 with end trims
  // 0.8 and 0.9 give [0.5, 0.8].
  if (startTrims_.count() > 0) start = startTrims_[startTrims_.count() - 1].Parameter();
  if (endTrims_.count() > 0) end = endTrims_[0].Parameter();
  return KvI::kSuccess;
}

KvI::errCode KvTrimmedCurve::AddATrimPoint(KvCurveTrimPoint point) {
  double lo = 0.0, hi = 0.0;
  // Tests against the untrimmed range, so earlier trims don't restrict later ones.
  KvCurve::ParameterRange(lo, hi);
  double tolerance = 0.0;
  {
    KvKernelLock lock;  // resabs is changed for a while by curve intersection
    tolerance = resabs;
  }
  const double t = point.Parameter();
  // Written so that a parameter that is not a number fails the test.
  if (!(lo <= t + tolerance && t - tolerance <= hi)) return KvI::kTrimParameterOutOfRange;
  switch (point.Direction()) {
    case KvCurveTrimPoint::kStartSide:
      AppendSorted(startTrims_, point);
      return KvI::kSuccess;
    case KvCurveTrimPoint::kEndSide:
      AppendSorted(endTrims_, point);
      return KvI::kSuccess;
    default:
      return KvI::kBadTrimDirection;
  }
}

KvI::errCode KvTrimmedCurve::RemoveAllTrimPoints() {
  startTrims_.clear_keep_storage();
  endTrims_.clear_keep_storage();
  return KvI::kSuccess;
}

bs3_curve_def* KvTrimmedCurve::CutKeptPart() const {
  if (!IsValid()) return nullptr;
  double start = 0.0, end = 0.0;
  ParameterRange(start, end);
  // Trims that cross or meet, such as start 0.7 with end 0.4, keep nothing.
  if (!(end > start)) return nullptr;
  bs3_curve cut = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    double achieved = 0.0;
    cut = bs3_curve_subset(GetBs3Curve(), interval(start, end), resfit, achieved);
  });
  return cut;
}

KvI::errCode KvTrimmedCurve::GetTheCurveSubSet(KvCurve*& out) const {
  out = nullptr;
  // The sub-curve of a curve on a surface is a curve on that surface, whose
  // class is not part of the library yet.
  if (IsCOS()) return KvI::kFailure;
  KvCVCurve* piece = KvCVCurve::Cast(KvI::Factory(KvI::kTypeCVCurve));
  if (!piece) return KvI::kFailure;
  // The piece is still owned here, so a failed fill must delete it; out stays null.
  if (GetTheCurveSubSet(*piece) != KvI::kSuccess) {
    delete piece;
    return KvI::kFailure;
  }
  out = piece;
  return KvI::kSuccess;
}

KvI::errCode KvTrimmedCurve::GetTheCurveSubSet(KvCVCurve& target) const {
  bs3_curve cut = CutKeptPart();
  if (!cut) return KvI::kFailure;
  const bool installed = target.SetFromBs3Curve(cut, true);
  // The target built its own body from the cut, so the cut is deleted whether or not installation
  // succeeded.
  KvKernelBlock(KvBlockForm::kModify, [&] { bs3_curve_delete(cut); });
  return installed ? KvI::kSuccess : KvI::kFailure;
}

int KvTrimmedCurve::IsCOS() const {
  if (!IsValid()) return 0;
  int onSurface = 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    intcurve const& ic = GetIntCurve();
    if (!is_intcurve(&ic)) return;
    // Fetched only to learn whether a parameter curve exists, then deleted at once.
    pcurve* pc = ic.pcur(1);
    if (!pc) return;
    delete pc;
    // GenerateTheKvSurface relies on this test for its unchecked cast to spline.
    onSurface = is_spline(ic.surf1(0)) ? 1 : 0;
  });
  return onSurface;
}

KvI::errCode KvTrimmedCurve::GenerateTheKvSurface(KvSurface*& out) const {
  if (!IsCOS()) return KvI::kFailure;
  out = nullptr;
  KvCVSurface* made = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    BODY* sheet = nullptr;
    auto const& base = static_cast<spline const&>(*GetIntCurve().surf1(0));
    if (!api_make_spline(base, sheet).ok()) return;
    made = KvCVSurface::Cast(KvI::Factory(KvI::kTypeCVSurface));
    made->AdoptSheetBody(sheet);
    made->SetEdgeIds();
  });
  // Stays null when the kernel could not make the sheet body.
  out = made;
  return made ? KvI::kSuccess : KvI::kFailure;
}
