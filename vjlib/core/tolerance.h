// Tolerances of the surface library: the default tolerance record, the
// library curve tolerance, the named tolerance variables and the conversion
// settings record.
#pragma once

namespace vjlib {

/// The six tolerances behind the library's geometric decisions.
class VjTolerance {
 public:
  double zero_tol;    ///< numeric zero (offset distances below it are no offset)
  double point_tol;   ///< two points closer than this coincide
  double param_tol;   ///< parameter margin at curve ends
  double length_tol;  ///< curve pieces shorter than this are dropped
  double fit_tol;     ///< fitting and tessellation tolerance
  double angle_tol;   ///< vectors are parallel when |cos| exceeds 1 - angle_tol

  /// A record holding the six values in field order.
  constexpr VjTolerance(double zero, double point, double param, double length, double fit, double angle)
      : zero_tol(zero), point_tol(point), param_tol(param), length_tol(length), fit_tol(fit), angle_tol(angle) {}
  /// Records copy field by field (the working copies).
  VjTolerance(const VjTolerance&) = default;
  VjTolerance& operator=(const VjTolerance&) = default;
  virtual ~VjTolerance() = default;
};

/// The default record (1e-10, 1e-6, 1e-8, 1e-7, 0.001, 1e-6); never changed.
extern const VjTolerance DefaultVjTolerance;

/// The library curve tolerance (0.025 at load): copied by every new NURBS curve
/// and used as fit_tol by working copies. Changed only by the conversion bridge,
/// which restores it; not locked.
extern double CurveTolerance;

/// A working copy of DefaultVjTolerance whose fit_tol is the current
/// CurveTolerance. Result: the copy, to be passed by reference.
VjTolerance WorkingTolerance();

/// The context object passed to GetToleranceVariable; nothing reads it.
struct ToleranceContextRecord {};
extern ToleranceContextRecord ToleranceContext;

/// Address of ToleranceContext.
const void* GetToleranceContext();

/// Writes the value of the named tolerance variable into *value: 0.5 for
/// exactly "JWVECAUG" (case-sensitive), 0.01 for every other name. The
/// context is not used; a null name or value changes nothing.
void GetToleranceVariable(const void* context, const char* name, double* value);

/// The five settings of the host-geometry conversion, in argument order.
class ConversionSettings {
 public:
  double values[5];
  /// Stores the five values in order.
  ConversionSettings(double a, double b, double c, double d, double e) : values{a, b, c, d, e} {}
};

/// The library's cancel check: 0 (no cancel source is attached).
int VjCheckInterrupt();

}  // namespace vjlib
