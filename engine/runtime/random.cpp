// One step is X <- (0x5DEECE66D X + 0xB) mod 2^48, done in 16-bit words so
// that the sequence equals drand48's on every platform.
#include "runtime/random.h"

#include <mutex>

#include "runtime/threadstate.h"

namespace {
RandomState global_state{{0x330E, 0xCE6D, 0x5DEE}};
std::mutex global_mutex;

constexpr std::uint32_t kA0 = 0xE66D, kA1 = 0xDEEC, kA2 = 0x5, kIncrement = 0xB;

float random_step(RandomState* s) {
  std::uint32_t x0 = s->x[0], x1 = s->x[1], x2 = s->x[2];
  std::uint32_t t0 = x0 * kA0 + kIncrement;
  std::uint32_t t1 = x0 * kA1 + x1 * kA0 + (t0 >> 16);
  std::uint32_t t2 = (t1 >> 16) + x0 * kA2 + x1 * kA1 + x2 * kA0;
  s->x[0] = static_cast<std::uint16_t>(t0);
  s->x[1] = static_cast<std::uint16_t>(t1);
  s->x[2] = static_cast<std::uint16_t>(t2);
  double value = s->x[1] * 0x1p-32 + s->x[0] * 0x1p-48 + s->x[2] * 0x1p-16;
  return static_cast<float>(value);
}
}  // namespace

void zt_srandom(std::uint32_t seed) {
  std::lock_guard<std::mutex> hold(global_mutex);
  global_state = {{0x330E, static_cast<std::uint16_t>(seed), static_cast<std::uint16_t>(seed >> 16)}};
}

float zt_random() {
  std::lock_guard<std::mutex> hold(global_mutex);
  return random_step(&global_state);
}

float zt_erandom(RandomState* state) { return random_step(state); }

float lib_thread_random(int index) {
  if (index < 0 || index >= kLibThreadRandomCount) return 0.0f;
  auto* context = static_cast<LibContext*>(trans_get_context_area(MOD_LIB));
  return context != nullptr ? random_step(&context->random[index]) : 0.0f;
}

float zt_par_random(void*) { return lib_thread_random(7); }

void random_init() {
  std::lock_guard<std::mutex> hold(global_mutex);
  global_state = {{0x330E, 0xCE6D, 0x5DEE}};
}

RandomState random_global_state() {
  std::lock_guard<std::mutex> hold(global_mutex);
  return global_state;
}
