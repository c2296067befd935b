// The pending control-vertex edit: its guards, and the kernel lock it holds
// from BeginCVMods to EndCVMods.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "cvcurve_fixtures.h"
#include "kvlock.h"
#include "module_fixture.h"

namespace {

using kvtest::kernel_lock_free_for_another_thread;
using kvtest::MakeQ;
using kvtest::StateOf;

// A limit for waits that should end almost at once, long enough for a slow machine. The wait that
// is meant to run out uses its own short time.
constexpr auto kPatience = std::chrono::seconds(20);
// Q's vertex 1 is at (1,1,0), so a vertex found at this point proves that the write took effect.
const KvControlVertex kMoved(2, 3, 0, 1);

TEST(CVCurvePendingEdit, GuardsKeepTheLockBalanced) {
  // Each case gets two fresh curves. aMoved tells whether vertex 1 of a must end up at kMoved; b
  // must come out unchanged in every case.
  struct Case {
    const char* what;
    std::function<void(KvCVCurve& a, KvCVCurve& b)> run;
    bool aMoved;
  } cases[] = {
      {"a second begin opens nothing",
       [](KvCVCurve& a, KvCVCurve&) {
         a.BeginCVMods();
         // One end has to close both begins. If the second took another level of the lock, that
         // level would be left over and the check after the case would fail.
         a.BeginCVMods();
         EXPECT_EQ(a.SetControlVertexInner(1, kMoved), KvI::kSuccess);
         a.EndCVMods();
       },
       true},
      {"a begin on another curve opens nothing",
       [](KvCVCurve& a, KvCVCurve& b) {
         a.BeginCVMods();
         b.BeginCVMods();
         EXPECT_EQ(b.SetControlVertexInner(1, kMoved), KvI::kFailure);
         // This end belongs to no edit of b. It must not close the edit on a, which the write that
         // follows still needs.
         b.EndCVMods();
         EXPECT_EQ(a.SetControlVertexInner(1, kMoved), KvI::kSuccess);
         a.EndCVMods();
       },
       true},
      {"a write without an edit",
       [](KvCVCurve& a, KvCVCurve&) { EXPECT_EQ(a.SetControlVertexInner(1, kMoved), KvI::kFailure); }, false},
      {"an end without an edit", [](KvCVCurve& a, KvCVCurve&) { a.EndCVMods(); }, false},
      {"an end without an edit leaves the caller's lock",
       [](KvCVCurve& a, KvCVCurve&) {
         KvKernelLock held;
         a.EndCVMods();
         // The depth of 1 is the hold of the guard above; an end without its own begin must not
         // release it.
         EXPECT_EQ(KvKernelLockHeld(), 1);
       },
       false},
      {"begun on a, written on b",
       [](KvCVCurve& a, KvCVCurve& b) {
         a.BeginCVMods();
         EXPECT_EQ(b.SetControlVertexInner(1, kMoved), KvI::kFailure);
         b.EndCVMods();
         a.EndCVMods();
       },
       false},
      {"an index outside the visible vertices",
       [](KvCVCurve& a, KvCVCurve&) {
         a.BeginCVMods();
         EXPECT_EQ(a.SetControlVertexInner(5, kMoved), KvI::kFailure);
         EXPECT_EQ(a.SetControlVertexInner(-1, kMoved), KvI::kFailure);
         a.EndCVMods();
       },
       false},
      {"a set inside an open edit opens nothing",
       [](KvCVCurve& a, KvCVCurve&) {
         a.BeginCVMods();
         // SetControlVertex needs an edit of its own, so it fails while one is open. A depth of 1
         // shows that it neither added a level nor ended the outer edit.
         EXPECT_EQ(a.SetControlVertex(1, kMoved), KvI::kFailure);
         EXPECT_EQ(KvKernelLockHeld(), 1) << "the outer edit is still open";
         a.EndCVMods();
       },
       false},
  };
  for (const Case& c : cases) {
    KvCVCurve a = MakeQ(), b = MakeQ();
    const kvtest::CurveState bBefore = StateOf(b);
    c.run(a, b);
    // Asked from another thread, where a level left over on this one shows up.
    EXPECT_TRUE(kernel_lock_free_for_another_thread()) << c.what;
    EXPECT_EQ(a.ControlVertex(1).Point() == kMoved.Point(), c.aMoved) << c.what;
    EXPECT_EQ(StateOf(b), bBefore) << c.what;
  }

  KvCVCurve invalid;
  invalid.BeginCVMods();
  EXPECT_TRUE(kernel_lock_free_for_another_thread()) << "an invalid curve opens nothing";
  auto doomed = std::make_unique<KvCVCurve>(MakeQ());
  doomed->BeginCVMods();
  // There is no EndCVMods here: destroying the curve has to end its edit and release the lock.
  doomed.reset();
  EXPECT_TRUE(kernel_lock_free_for_another_thread()) << "a curve deleted mid-edit";
}

TEST(CVCurvePendingEdit, AnotherThreadWaitsForTheEdit) {
  KvCVCurve a = MakeQ(), b = MakeQ();
  a.BeginCVMods();
  // A write from another thread finds no edit of its own and does not wait.
  auto foreign = std::async(std::launch::async, [&] { return a.SetControlVertexInner(1, kMoved); });
  ASSERT_EQ(foreign.wait_for(kPatience), std::future_status::ready);
  // The edit on a belongs to the thread that began it, so another thread's write to the same curve
  // is refused.
  EXPECT_EQ(foreign.get(), KvI::kFailure);

  std::atomic<bool> begun{false};
  auto second = std::async(std::launch::async, [&] {
    b.BeginCVMods();
    // Set only once BeginCVMods has returned, so a false value means that the thread is still
    // waiting inside it.
    begun = true;
    const KvI::errCode written = b.SetControlVertexInner(1, kMoved);
    b.EndCVMods();
    return written;
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_FALSE(begun) << "the second edit waits for the first";
  // Ending the first edit frees the lock; only then can the second thread go on, write and finish.
  a.EndCVMods();
  ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(second.get(), KvI::kSuccess);
  EXPECT_EQ(b.ControlVertex(1).Point(), kMoved.Point());
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
}

}  // namespace
