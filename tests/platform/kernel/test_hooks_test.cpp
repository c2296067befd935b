/*
 * Checks the call counters, the entity counts and the injected failures that other kernel tests
 * rely on, using one live entity as the probe between two resets.
 */
#include <gtest/gtest.h>

#include "kernel/api.h"
#include "kernel/entity.h"
#include "kernel/testing.h"

namespace {

TEST(KernelTestHooks, CountCallsAndTheEntitiesAliveAtShutdown) {
  kernel_test::reset();
  EXPECT_EQ(kernel_test::live_entities_at_terminate(), -1);
  const long before = kernel_test::live_entities();
  ENTITY* kept = new ENTITY;
  // This call records the live count, which includes kept. Until then the recorded value is -1.
  api_terminate_booleans();
  EXPECT_EQ(kernel_test::live_entities_at_terminate(), before + 1);

  kernel_test::fail_next("api_logging");
  EXPECT_EQ(api_logging(TRUE).error_number(), KERNEL_INJECTED_FAILURE);
  EXPECT_TRUE(api_logging(TRUE).ok()) << "one injected failure fails one call";
  // The failed call counts as well, so one failure and one success make 2.
  EXPECT_EQ(kernel_test::calls("api_logging"), 2);
  EXPECT_EQ(kernel_test::calls("api_edge"), 0);
  kernel_test::fail_next("api_del_entity");
  EXPECT_EQ(api_del_entity(kept).error_number(), KERNEL_INJECTED_FAILURE);
  EXPECT_EQ(kernel_test::live_entities(), before + 1) << "a failed deletion deletes nothing";
  EXPECT_TRUE(api_del_entity(kept).ok());
  EXPECT_EQ(kernel_test::live_entities(), before);
  kernel_test::reset();
  EXPECT_EQ(kernel_test::calls("api_logging"), 0);
}

}  // namespace
