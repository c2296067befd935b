// Helpers for records that own other records through pointers.
#pragma once

namespace vjlib {

/// A new copy of *p, or null for a null p.
template <class T>
T* CopyOf(const T* p) {
  return p ? new T(*p) : nullptr;
}

/// Assigns *source into *target, making a new copy when target is null; a
/// null source leaves target as it is.
template <class T>
void AssignInto(T*& target, const T* source) {
  if (!source) return;
  if (target) *target = *source;
  else target = new T(*source);
}

}  // namespace vjlib
