// Test hooks of the surface library: tolerance variables set by tests.
// Included by tests only; no library source includes it.
#pragma once

namespace vjlib_test {

/// Makes GetToleranceVariable give value for name (case-sensitive).
void SetToleranceVariable(const char* name, double value);
/// Forgets every value set by SetToleranceVariable.
void reset_all();

}  // namespace vjlib_test
