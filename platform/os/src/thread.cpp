#include "os/thread.h"

#include <pthread.h>

int os_tls_create(OsTlsKey* key) {
  pthread_key_t k;
  if (pthread_key_create(&k, nullptr) != 0) {
    key->valid = false;
    return 0;
  }
  key->key = static_cast<unsigned>(k);
  key->valid = true;
  return 1;
}

void os_tls_delete(OsTlsKey* key) {
  if (!key->valid) return;
  pthread_key_delete(static_cast<pthread_key_t>(key->key));
  key->valid = false;
}

int os_tls_set(const OsTlsKey* key, void* value) {
  if (!key->valid) return 0;
  return pthread_setspecific(static_cast<pthread_key_t>(key->key), value) == 0 ? 1 : 0;
}

void* os_tls_get(const OsTlsKey* key) {
  if (!key->valid) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key->key));
}
