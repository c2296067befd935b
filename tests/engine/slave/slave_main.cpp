// A slave engine for the tests of the remote-host road: started with its
// connection to the master as standard input, it serves the master until
// the master goes away.
#include "runtime/jobqueue.h"
#include "runtime/libinit.h"
#include "runtime/mem.h"
#include "runtime/msghost.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"

namespace {
// Jobs of module TEST: every op succeeds at once.
int test_job(void*, int, JobRecord*, void*) { return 0; }
}  // namespace

int main() {
  zt_msg_allow_slave(1);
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
