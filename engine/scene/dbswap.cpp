// Swap files: configuration, page-in, removal, clean-up of dead processes'
// files, and the timewarp of the LRU stamps.
#include "scene/dbswap.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/process.h"
#include "os/time.h"
#include "runtime/jobqueue.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/subst.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"

namespace {

// Reads swapped-out items back into the database, deletes their files and keeps the totals of disk
// use and paging. Settings are made on first use from the environment, the registry or built-in
// defaults, and db_swap_config can override them. File names start with the process id, which lets
// page-in find this process's files and clean-up recognise those of dead ones. Page-in, removal
// and booking update the totals in `swap` under db_swap_lock. db_timewarp is separate: it scales
// the LRU stamps down when they run out of range.
DbSwapStatistics swap{};
char* swap_dir = nullptr;
unsigned swap_pid = 0;

// Rounds up, so 1025 bytes count as 2. Booking and removal both use it, so a file takes off
// exactly what it added.
std::int64_t kilobytes(std::int64_t bytes) { return (bytes + 1023) / 1024; }

// A registry value, or null when the entry is missing or the registry is off.
char* registry_value(const char* reference) {
  char* value = zt_lib_registry_lookup(reference, 0);
  if (value && (value[0] == '\0' || value[0] == '{')) {
    zt_mem_int_release(__FILE__, __LINE__, value);
    return nullptr;
  }
  return value;
}

// `dir` must not be swap_dir itself, which is released before the copy is made.
void set_directory(const char* dir) {
  zt_mem_int_release(__FILE__, __LINE__, swap_dir);
  swap_dir = zt_mem_int_strdup(__FILE__, __LINE__, dir);
}

void configure_defaults() {
  if (const char* dir = std::getenv("ZT_ORV_SWAPDIR"); dir && *dir) {
    set_directory(dir);
  } else if (char* value = registry_value("{_ZT_REG_SWAPDIR}")) {
    set_directory(value);
    zt_mem_int_release(__FILE__, __LINE__, value);
  } else {
    set_directory("/tmp");
  }
  if (const char* limit = std::getenv("ZT_ORV_SWAPLIMIT"); limit && *limit) {
    // The setting is in megabytes, the field in kilobytes: "500" gives 512000. Text that is not a
    // number gives 0.
    swap.limit_kb = std::atoi(limit) * 1024;
  } else if (char* value = registry_value("{_ZT_REG_SWAPLIMIT}")) {
    swap.limit_kb = std::atoi(value) * 1024;
    zt_mem_int_release(__FILE__, __LINE__, value);
  } else {
    swap.limit_kb = 0;
  }
  swap_pid = static_cast<unsigned>(os_process_id());
  job_is_first_use();
  swap.configured = 1;
}

void ensure_configured() {
  // Null and -1 override nothing, so only the defaults are set.
  if (!swap.configured) db_swap_config(nullptr, -1);
}

struct Cleanup {
  const char* dir;
  int deleted;
};

void examine_file(const char* name, void* data) {
  auto* cleanup = static_cast<Cleanup*>(data);
  // Reads the digits before the first dash, as db_swap_file_name writes them: "4321-0000002a-..."
  // gives 4321. Names without a leading number give 0 and are left alone.
  const long pid = std::strtol(name, nullptr, 10);
  if (pid <= 0) return;
  char path[kSwapDirSize + 300];
  std::snprintf(path, sizeof path, "%s/%s", cleanup->dir, name);
  // A shared directory holds others' files and may hold planted links:
  // only this account's regular files are ours to judge.
  int owned = 0;
  if (os_file_kind(path, &owned) != OS_FILE_REGULAR || !owned) return;
  // This process's own id does not protect a file, so the clean-up in db_swap_exit removes what is
  // left of its own files as well.
  if (pid != static_cast<long>(swap_pid) && os_process_alive(static_cast<int>(pid))) return;
  zt_debug("swap: deleting dead file %s", path);
  if (os_remove_file(path) != 0) {
    zt_debug("swap: failed to delete %s", path);
    return;
  }
  ++cleanup->deleted;
}

// Page-in after the file was opened: reads header and data into the entry.
int read_swap_file(std::FILE* file, const char* name, DbEntry* entry) {
  std::int32_t header[kSwapHeaderSize / 4];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) {
    zt_nerror(6, "failed to read swap file %s, %s", name, zt_strerror());
    return 0;
  }
  if (header[0] != kSwapVersion) {
    zt_nerror(7, "wrong version of swap file %s", name);
    return 0;
  }
  std::fseek(file, 0, SEEK_END);
  // The header stores no length that is used here; the data is whatever follows it in the file.
  // The bound below is what the 32-bit entry->size can hold.
  const long length = std::ftell(file) - kSwapHeaderSize;
  std::fseek(file, kSwapHeaderSize, SEEK_SET);
  if (length < 0 || length > 0x7fffffff) {
    zt_nerror(8, "failed to read swap file %s, %s", name, zt_strerror());
    return 0;
  }
  void* block = zt_mem_int_allocate(__FILE__, __LINE__, length > 0 ? static_cast<std::size_t>(length) : 1);
  if (std::fread(block, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
    zt_nerror(8, "failed to read swap file %s, %s", name, zt_strerror());
    zt_mem_int_release(__FILE__, __LINE__, block);
    return 0;
  }
  // The entry changes only after a complete read, so the failure paths above leave it untouched.
  entry->data = block;
  entry->size = static_cast<std::int32_t>(length);
  return 1;
}

}  // namespace

int db_swap_config(const char* dir, int limit_kb) {
  ModuleScope scope(MOD_DB);
  if (!db_active()) return 0;
  zt_lock(db_swap_lock());
  // Defaults come first, so a call that gives only a directory or only a limit keeps the default
  // for the other.
  if (!swap.configured) configure_defaults();
  if (dir) {
    char buffer[kSwapDirSize];
    set_directory(zt_string_substitute(buffer, dir, sizeof buffer));
  }
  if (limit_kb >= 0) swap.limit_kb = limit_kb;
  // Decided under the lock, while the message and the directory scan run after it is released.
  const bool announce = dir && swap.limit_kb != 0;
  zt_unlock(db_swap_lock());
  if (announce) {
    zt_info("swap directory \"%s\", limit %d MB", swap_dir, swap.limit_kb / 1024);
    db_swap_cleanup();
  }
  return 1;
}

const char* db_swap_directory() { return swap_dir ? swap_dir : ""; }

// The name is built from directory, process id, tag and type, so none of these may change while
// the item is on disk. Tag 42 of process 4321 in /tmp gives "/tmp/4321-0000002a-", then the type
// name and the ending.
void db_swap_file_name(char* out, std::size_t size, Tag tag) {
  DbEntry* entry = db_entry_address(tag);
  std::snprintf(out, size, "%s/%u-%08x-%.32s.ztswap", db_swap_directory(), swap_pid, tag,
                zt_scene_type_name(entry ? entry->type : 0));
}

int db_swap_page_in(Tag tag) {
  ModuleScope scope(MOD_DB);
  ensure_configured();
  const std::int64_t start = os_monotonic_count();
  DbEntry* entry = db_get_entry(tag);
  zt_lock(entry->lock);
  // Another thread may have paged the item in while this one waited for the entry lock.
  if (entry->size && entry->data && entry->state == DB_PRESENT) {
    zt_unlock(entry->lock);
    return 1;
  }
  // Behind the directory come at most 60 characters: the slash, 10 digits, 8 hex digits, two
  // dashes, 32 of the type name and 7 of the ending.
  char name[kSwapDirSize + 64];
  db_swap_file_name(name, sizeof name, tag);
  zt_debug("swap: paging in %s", name);
  // A shared directory may hold a link planted under the name: only a
  // regular file of this account is read.
  std::FILE* file = os_open_own_file(name);
  if (!file) {
    zt_nerror(5, "failed to open swap file %s, %s", name, zt_strerror());
    zt_unlock(entry->lock);
    return 0;
  }
  entry->state = DB_FILLING;
  const int read = read_swap_file(file, name, entry);
  std::fclose(file);
  // Set after a failed read too, which is why the check above also asks for size and data. The
  // file is kept in that case.
  entry->state = DB_PRESENT;
  if (!read) {
    entry->data = nullptr;
    entry->size = 0;
    zt_unlock(entry->lock);
    return 0;
  }
  // Must follow the read, since the removal takes entry->size off the disk total.
  db_swap_remove(tag);
  if (db_is_job_tag(tag)) job_book_memory(entry->size);
  zt_lock(db_swap_lock());
  ++swap.page_ins;
  swap.paged_in_kb += kilobytes(entry->size);
  // Counts over counts per second, scaled to microseconds: 3000000 counts at 1e9 per second add
  // 3000. Waiting for the entry lock is included.
  swap.page_in_microseconds +=
      1e6 * static_cast<double>(os_monotonic_count() - start) / static_cast<double>(os_monotonic_frequency());
  zt_unlock(db_swap_lock());
  zt_unlock(entry->lock);
  return 1;
}

void db_swap_remove(Tag tag) {
  ModuleScope scope(MOD_DB);
  ensure_configured();
  char name[kSwapDirSize + 64];
  db_swap_file_name(name, sizeof name, tag);
  const int error = os_remove_file(name);
  // A file that does not exist is no error here. After any other failure the disk total stays, as
  // the file still takes up space.
  if (error != 0 && error != ENOENT) {
    zt_nerror(0, "failed to delete swap file %s, %s", name, msg_strerror_code(error));
    return;
  }
  DbEntry* entry = db_entry_address(tag);
  zt_lock(db_swap_lock());
  swap.disk_kb -= kilobytes(entry ? entry->size : 0);
  zt_unlock(db_swap_lock());
}

void db_swap_book_file(int size) {
  zt_lock(db_swap_lock());
  swap.disk_kb += kilobytes(size);
  // Compared after the addition, so the peak includes the new file.
  if (swap.disk_kb > swap.largest_kb) swap.largest_kb = swap.disk_kb;
  ++swap.page_outs;
  swap.paged_out_kb += kilobytes(size);
  zt_unlock(db_swap_lock());
}

void db_swap_cleanup() {
  ModuleScope scope(MOD_DB);
  // Does not configure on demand: without a configuration there is no directory to scan, and
  // db_swap_exit may call this in that state.
  if (!swap.configured) return;
  Cleanup cleanup{swap_dir, 0};
  if (os_list_directory(swap_dir, "*.ztswap", examine_file, &cleanup) <= 0) {
    zt_debug("no old swap files found, skipping cleanup");
    return;
  }
  if (cleanup.deleted) zt_info("swap cleanup: deleted %d obsolete files in \"%s\"", cleanup.deleted, swap_dir);
}

void db_swap_statistics(DbSwapStatistics* out) {
  zt_lock(db_swap_lock());
  *out = swap;
  zt_unlock(db_swap_lock());
}

void db_swap_exit() {
  // Has to run first, since it needs swap_dir and the configured mark, both cleared below. A later
  // use then configures afresh.
  db_swap_cleanup();
  zt_mem_int_release(__FILE__, __LINE__, swap_dir);
  swap_dir = nullptr;
  swap = DbSwapStatistics{};
}

void db_timewarp() {
  ModuleScope scope(MOD_DB);
  zt_debug("LRU timestamps overflowed, running timewarp to make room");
  // Held over the walk and the restart, so both belong to one step for others who take this lock.
  zt_lock(db_lock());
  db_for_each_entry(
      [](Tag, DbEntry* entry, void*) {
        std::atomic_ref<std::uint32_t> stamp(entry->lru_stamp);
        // The largest stamp, 4294967295, becomes 268435455, one below the restart value 1 << 28.
        // Order is kept, but close stamps may become equal: 160 and 175 both give 10.
        stamp.store(stamp.load(std::memory_order_relaxed) / 16, std::memory_order_relaxed);
      },
      nullptr);
  // Above every divided stamp, so old and new stamps keep their order.
  db_restart_stamps(1u << 28);
  zt_unlock(db_lock());
}
