// The jobs of module TEST that the slave program runs, shared with the
// master's tests.
#pragma once

#include <cstdint>

enum SlaveJobMode : std::int32_t {
  kSlavePlain = 0,     ///< delivers an empty result
  kSlaveAdvise = 1,    ///< advises kSlaveAdvisedTags tags from `tag` on
  kSlaveProgress = 2,  ///< counts a progress counter of total 2 to its end
  kSlaveWait = 3,      ///< waits for job `tag`; result size 100 + the answer
  kSlaveMasterOnly = 4, ///< placement 2 on the master
  kSlaveRecreate = 5,   ///< makes job `tag` anew as a plain job
  kSlaveLocal = 6,      ///< placement 1: its result stays on the slave, as external data of
                        ///< 100 + whether the slave knows the job; its release prints a line
  kSlaveGate = 7,       ///< placement 2 on the master; runs there until the test opens it
  kSlaveRead = 8,       ///< result size 100 + the int32 in database item `tag`
  kSlaveProduce = 9     ///< its result is a database item holding the int32 `tag`
};

inline constexpr int kSlaveAdvisedTags = 700;

struct SlaveJob {
  std::int32_t mode;
  std::uint32_t tag;
};
