// The engine's 48-bit linear congruential generator (the drand48 family):
// one process-wide generator, caller-owned ones and per-thread ones.
#pragma once

#include <cstdint>

/// State X = x[2]·2^32 + x[1]·2^16 + x[0].
struct RandomState {
  std::uint16_t x[3];
};

/// Seeds the process-wide generator: x0 = 0x330E, x1 = low 16 bits of the
/// seed, x2 = high 16 bits.
void zt_srandom(std::uint32_t seed);

/// Advances the process-wide generator. Result: X / 2^48 rounded to float.
float zt_random();

/// Advances the caller's generator `state`. Result: as zt_random.
float zt_erandom(RandomState* state);

/// Draws from per-thread generator 7 of the calling thread; `sample_state`
/// is the shading sample's state, unused by this generator.
float zt_par_random(void* sample_state);

/// Draws from the calling thread's per-thread generator `index`
/// (0 .. kLibThreadRandomCount - 1). Result: as zt_random; 0 for a thread
/// without a LIB context area or an index out of range.
float lib_thread_random(int index);

/// Leaves the process-wide state at x0 = 0x330E, x1 = 0xCE6D, x2 = 0x5DEE
/// (library start-up).
void random_init();

/// Copy of the process-wide state.
RandomState random_global_state();
