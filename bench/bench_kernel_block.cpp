// Cost of an empty kernel API block, which every Kv call pays.
#include <benchmark/benchmark.h>

#include "kvblock.h"

namespace {
struct LockSetUp {
  LockSetUp() { KvKernelLockCreate(); }
  ~LockSetUp() { KvKernelLockDelete(); }
};

void BM_EmptyQueryBlock(benchmark::State& state) {
  LockSetUp lock;
  for (auto _ : state) benchmark::DoNotOptimize(KvKernelBlock(KvBlockForm::kQuery, [] {}).ok());
}
BENCHMARK(BM_EmptyQueryBlock);

void BM_EmptyModifyingBlock(benchmark::State& state) {
  LockSetUp lock;
  for (auto _ : state) benchmark::DoNotOptimize(KvKernelBlock(KvBlockForm::kModify, [] {}).ok());
}
BENCHMARK(BM_EmptyModifyingBlock);

// A block inside another: the lock is this thread's already.
void BM_NestedEmptyQueryBlock(benchmark::State& state) {
  LockSetUp lock;
  KvKernelLock outer;
  for (auto _ : state) benchmark::DoNotOptimize(KvKernelBlock(KvBlockForm::kQuery, [] {}).ok());
}
BENCHMARK(BM_NestedEmptyQueryBlock);

void BM_KernelLockEnterLeave(benchmark::State& state) {
  LockSetUp lock;
  for (auto _ : state) KvKernelLock level;
}
BENCHMARK(BM_KernelLockEnterLeave);

void BM_NestedKernelLockEnterLeave(benchmark::State& state) {
  LockSetUp lock;
  KvKernelLock outer;
  for (auto _ : state) KvKernelLock level;
}
BENCHMARK(BM_NestedKernelLockEnterLeave);
}  // namespace
