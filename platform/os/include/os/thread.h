// Thread-local storage slots, mapped onto POSIX thread-specific keys.
// (The recursive lock with try-lock is CRITICAL_SECTION in os/win.h.)
#pragma once

/// One thread-local slot; every thread sees its own pointer, null at first.
struct OsTlsKey {
  unsigned key = 0;   ///< the system's key
  bool valid = false; ///< true between create and delete
};

/// Creates a slot. Out: `key`. Result: 1, or 0 when the system has no key
/// left (the key stays invalid).
int os_tls_create(OsTlsKey* key);

/// Deletes a slot made by os_tls_create; an invalid key is ignored.
void os_tls_delete(OsTlsKey* key);

/// Stores `value` in the calling thread's copy of the slot.
/// Result: 1, or 0 when the key is invalid or the system refuses.
int os_tls_set(const OsTlsKey* key, void* value);

/// The calling thread's value of the slot; null when unset or invalid.
void* os_tls_get(const OsTlsKey* key);
