// A slave engine for the tests of the remote-host road: started with its
// connection to the master as standard input, it runs the master's jobs of
// module TEST until the master goes away.
#include <cstdint>
#include <vector>

#include "engine/slave/slave_jobs.h"
#include "runtime/jobqueue.h"
#include "runtime/libinit.h"
#include "runtime/msg.h"
#include "runtime/mem.h"
#include "runtime/msghost.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {
char local_result[128];

// A release call prints its line and then returns at the next test, since it is not JOB_EXEC. On
// execution, modes that leave the switch by break share the final job_set_result, with size 0
// unless a case set it. kSlaveProduce and kSlaveLocal set their own result and return early, so
// that the shared call does not replace it.
int test_job(void*, int op, JobRecord* job, void*) {
  if (op == JOB_RELEASE) zt_info("slave released job %#x", job->job_tag);
  if (op != JOB_EXEC) return 0;
  const auto* p = static_cast<const SlaveJob*>(job_parameters(job));
  std::size_t size = 0;
  switch (p->mode) {
    case kSlaveAdvise: {
      std::vector<std::uint32_t> tags(kSlaveAdvisedTags);
      for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = p->tag + static_cast<std::uint32_t>(i);
      job_advise(tags.data(), static_cast<int>(tags.size()));
      break;
    }
    case kSlaveProgress: {
      ProgressCounter* counter = job_progress_create("slave boxes");
      job_progress_add(counter, 2);
      job_progress_done(counter, 0, 0);
      job_progress_done(counter, 0, 0);
      job_progress_free(counter);
      break;
    }
    // The 100 sets an answer of 0 apart from the empty result: answer 0 gives size 100, answer 1
    // gives 101, while a plain job gives 0.
    case kSlaveWait: size = static_cast<std::size_t>(job_run_or_wait(p->tag)) + 100; break;
    case kSlaveRecreate: {
      const SlaveJob plain{kSlavePlain, 0};
      size = static_cast<std::size_t>(job_recreate(p->tag, 90, 0, MOD_TEST, sizeof plain, &plain, "ii")) + 100;
      break;
    }
    case kSlaveRead: size = 100 + static_cast<std::size_t>(*static_cast<const int*>(zt_db_access(p->tag))); break;
    case kSlaveProduce: {
      Tag item = 0;
      *static_cast<std::uint32_t*>(zt_db_create(&item, SCENE_TAG, 4)) = p->tag;
      job_set_result(job->job_tag, item, 0, 0);
      return 0;
    }
    case kSlaveLocal:
      // The buffer has static storage because the data must outlive this call. Its 128 bytes leave
      // room for 100 plus an answer of up to 28.
      job_set_result_data(job->job_tag, local_result,
                          100 + static_cast<std::size_t>(job_find_slave_job(job->job_tag)));
      return 0;
    default: break;
  }
  job_set_result(job->job_tag, 0, size, 0);
  return 0;
}
}  // namespace

// The job function has to be registered before msg_net_thread, which keeps this thread until the
// connection ends. Only then do the library and the process detach, in reverse order of their
// start.
int main() {
  zt_msg_allow_slave(1);
  scene_install_lib_hooks();
  zt_lib_attach_process();
  zt_mem_init();
  zt_ntlib_init();
  lib_init(nullptr, zt_msg_no_of_cpus(), 1);
  job_register_exec(MOD_TEST, test_job);
  msg_net_thread(nullptr);
  lib_exit();
  zt_lib_detach_process();
  return 0;
}
