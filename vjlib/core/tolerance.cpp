/*
 * Keeps the default tolerances and answers queries for named ones. A query tries a map of stored
 * values first and falls back to built-in constants when the name has no entry, so clearing the
 * map brings the constants back. The mutex guards the map alone; CurveTolerance is a plain double
 * read without it.
 */
#include "core/tolerance.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/tolerancestore.h"

namespace vjlib {

constinit const VjTolerance DefaultVjTolerance(1e-10, 1e-6, 1e-8, 1e-7, 0.001, 1e-6);
constinit double CurveTolerance = 0.025;
ToleranceContextRecord ToleranceContext;

VjTolerance WorkingTolerance() {
  VjTolerance copy = DefaultVjTolerance;
  copy.fit_tol = CurveTolerance;
  return copy;
}

const void* GetToleranceContext() { return &ToleranceContext; }

namespace {

std::mutex storeLock;
// The map is built on the first call. Callers hold storeLock, which is not recursive, so a
// function holding it must not call another one that locks.
std::map<std::string, double>& Store() {
  static std::map<std::string, double> store;
  return store;
}

}  // namespace

bool LookUpStoredTolerance(const char* name, double* value) {
  const std::lock_guard<std::mutex> lock(storeLock);
  const auto it = Store().find(name);
  if (it == Store().end()) return false;
  *value = it->second;
  return true;
}

void StoreTolerance(const char* name, double value) {
  const std::lock_guard<std::mutex> lock(storeLock);
  Store()[name] = value;
}

void ClearStoredTolerances() {
  const std::lock_guard<std::mutex> lock(storeLock);
  Store().clear();
}

void GetToleranceVariable(const void* /*context*/, const char* name, double* value) {
  if (!name || !value) return;
  if (LookUpStoredTolerance(name, value)) return;
  *value = std::strcmp(name, "JWVECAUG") == 0 ? 0.5 : 0.01;
}

// The interrupt answer; nothing in the library sets it, so it stays 0.
static std::atomic<int> interruptAnswer{0};

void StoreInterruptAnswer(int answer) { interruptAnswer = answer; }

int VjCheckInterrupt() { return interruptAnswer; }

}  // namespace vjlib
