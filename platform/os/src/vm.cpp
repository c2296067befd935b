/*
 * Maps anonymous memory and files, turning mmap's failure value into null. A counter can make a
 * chosen number of coming anonymous mappings fail; file mappings do not consult it.
 */
#include "os/vm.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<long> pending_refusals{0};

bool refuse_this_call() {
  long pending = pending_refusals.load();
  while (pending > 0) {
    if (pending_refusals.compare_exchange_weak(pending, pending - 1)) return true;
  }
  return false;
}
}  // namespace

void* os_vm_map(std::size_t size) {
  if (refuse_this_call()) {
    // Gives a forced refusal the same errno as a real shortage of memory.
    errno = ENOMEM;
    return nullptr;
  }
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return region == MAP_FAILED ? nullptr : region;
}

int os_vm_unmap(void* region, std::size_t size) { return munmap(region, size) == 0 ? 1 : 0; }

long os_vm_refuse_next(long count) { return pending_refusals.exchange(count < 0 ? 0 : count); }

void* os_map_file(int fd, std::size_t size, int writable) {
  int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // With MAP_SHARED, writes through the view reach the file; the size must be kept for unmapping.
  void* view = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

int os_unmap_file(void* address, std::size_t size) { return munmap(address, size) == 0 ? 1 : 0; }
