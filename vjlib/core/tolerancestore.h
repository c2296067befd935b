// The store of tolerance variables behind GetToleranceVariable and of the
// answer of VjCheckInterrupt; only the test hooks fill it.
#pragma once

namespace vjlib {

/// Writes the stored value of name into *value. Result: false when none is stored.
bool LookUpStoredTolerance(const char* name, double* value);
/// Stores value for name.
void StoreTolerance(const char* name, double value);
/// Empties the store.
void ClearStoredTolerances();
/// Makes VjCheckInterrupt answer answer (0 by default).
void StoreInterruptAnswer(int answer);

}  // namespace vjlib
