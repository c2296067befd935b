// Test hooks of the surface library: tolerance variables and the interrupt
// answer set by tests.
// Included by tests only; no library source includes it.
#pragma once

namespace vjlib_test {

/// Makes GetToleranceVariable give value for name (case-sensitive).
void SetToleranceVariable(const char* name, double value);
/// Makes VjCheckInterrupt answer answer, so that tests can drive the
/// cancel paths of long operations.
void SetInterruptAnswerForTesting(int answer);
/// Forgets every value set by SetToleranceVariable; VjCheckInterrupt answers 0 again.
void reset_all();

}  // namespace vjlib_test
