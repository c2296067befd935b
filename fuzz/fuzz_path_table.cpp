// The path-table reader and the substitution rules on fuzzed text: a table
// file and a rule list from the input, then one substitution.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/subst.h"

namespace {
// The messages of bad rules and lines are expected; the handler keeps them
// out of the fuzzer's output.
int quiet(int, const char*, const char*, int) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (zt_errorhandler(quiet), true);
  (void)silenced;
  FuzzInput in(data, size);
  const std::size_t ruleLength = in.in(0, 64);
  std::string rules;
  for (std::size_t i = 0; i < ruleLength; ++i) rules.push_back(static_cast<char>(in.byte()));
  const std::string rulesText = rules.c_str();  // an environment value ends at its first NUL
  static const std::string table = "/tmp/kvfuzz_paths_" + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(table.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(in.rest(), 1, in.left(), f);
  std::fclose(f);
  setenv("ZT_ORV_PATHTABLE", table.c_str(), 1);
  setenv("ZT_ORV_SUBSTITUTE", rulesText.c_str(), 1);
  subst_init();
  char* result = subst_apply("/net/proj/file.so");
  if (!result) std::abort();
  zt_mem_int_release(__FILE__, __LINE__, result);
  return 0;
}
