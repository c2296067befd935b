// Tags and database items: the directory of hosts and pages, allocation,
// access with pins and jobs, deletion, flushing and the tag lists.
#include "scene/dbutil.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "os/time.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"
#include "scene/dbswap.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"

namespace {

using HostDirectory = std::atomic<DbPage*>*;

// Directories and pages are written under the directory lock and read
// without one: a lookup is two indexed loads.
std::atomic<HostDirectory> directory[kDbHosts];

// Made by db_init in this order.
LockHandle database_lock = nullptr;
LockHandle database_lock2 = nullptr;
LockHandle database_lock3 = nullptr;
LockHandle deferred_delete_lock = nullptr;
LockHandle directory_lock = nullptr;
LockHandle swap_lock = nullptr;
int active = 0;

// Counted under the database lock, except the requests, which readers of
// many threads count without one.
DbStatistics statistics{};
std::atomic<std::int64_t> request_count{0};
std::atomic<std::int64_t> request_ticks{0};
std::atomic<std::int64_t> request_error_count{0};
// The counter starts at 2 here and again in db_init. Pins, unpins and new items all draw their
// stamps from it, so a larger stamp means a later use until the counter wraps.
std::atomic<std::uint32_t> stamp_counter{2};
std::atomic<std::uint16_t> pin_rolling{0};
std::atomic<int> split_flag{0};

// Entries one flush message can carry. deferred_add sends the full array before it stores another
// tag, so the index stays within 0 to 338.
constexpr int kDeferredFlushSize = 339;
Tag deferred_flush[kDeferredFlushSize];
int deferred_flush_count = 0;

constexpr int kSplitJobType = 91;
// Splits the pin index range in two: rolling indices take 0 to 31743, and type 91 takes 31744 to
// 32766. The pin_counters array must cover both parts.
constexpr int kPinIndexRolling = 31744;

// Pin-counted types: 14-26, 30, 33 and 40.
constexpr bool pin_counted(int type) { return (type >= 14 && type <= 26) || type == 30 || type == 33 || type == 40; }

// A tag list of a transaction or session record: 8-byte entries, entry 0
// holding the count.
struct TagListEntry {
  Tag tag;
  std::uint32_t reserved;
};

// Every caller needs an attached thread state with a valid host number, because that number
// indexes the directory. The check is an assert, so it is gone in builds with NDEBUG.
ThreadState* caller_state() {
  ThreadState* state = trans_thread_state();
  assert(state != nullptr && state->host_number >= 0 && state->host_number < kDbHosts);
  return state;
}

// LRU stamps are written by every thread that pins or unpins.
void stamp(DbEntry* entry) {
  // Relaxed order is enough: the stamp is a single number for comparing ages, and no other data is
  // published through it.
  std::atomic_ref<std::uint32_t>(entry->lru_stamp).store(db_next_stamp(), std::memory_order_relaxed);
}

// The count sits in the caller's thread state, not in the item, so pinning needs no lock, but the
// matching unpin must run under the same state. Several items can share one pin_index, so a count
// above zero means that some item with that index is in use, not which one.
void pin(DbEntry* entry) {
  ++caller_state()->pin_counters[entry->pin_index];
  stamp(entry);
}

void unpin_counter(DbEntry* entry) { --caller_state()->pin_counters[entry->pin_index]; }

// Type 91 derives its index from the tag, so the same tag gives the same index again: tag 1024
// gives 1024 % 1023 = 1, hence 31745. Other types take the next rolling index and start over after
// 31743.
std::uint16_t pin_index_for(Tag tag, int type) {
  if (type == kSplitJobType) return static_cast<std::uint16_t>(kPinIndexRolling + tag % 1023);
  return static_cast<std::uint16_t>(pin_rolling.fetch_add(1) % kPinIndexRolling);
}

// With `make` 0 this only looks and may return null. Otherwise the directory is created once: the
// first load avoids the lock in the common case, and the load under the lock catches a thread that
// got there first.
HostDirectory host_directory(int host, int make) {
  HostDirectory dir = directory[host].load(std::memory_order_acquire);
  if (dir || !make) return dir;
  zt_lock(directory_lock);
  dir = directory[host].load(std::memory_order_acquire);
  if (!dir) {
    // The slots are not set here, so the allocator must return zeroed memory: page_of takes a null
    // slot as "no page yet".
    dir = static_cast<HostDirectory>(
        zt_mem_int_allocate(__FILE__, __LINE__, sizeof(std::atomic<DbPage*>) * kDbPagesPerHost));
    // Stored last and with release order, so that a reader without the lock who sees the pointer
    // also sees the block behind it.
    directory[host].store(dir, std::memory_order_release);
  }
  zt_unlock(directory_lock);
  return dir;
}

// Same scheme as host_directory, one level down. host_directory has given the directory lock back
// before it is taken here, so the two never hold it nested.
DbPage* page_of(Tag tag, int make) {
  HostDirectory dir = host_directory(db_tag_host(tag), make);
  if (!dir) return nullptr;
  std::atomic<DbPage*>& slot = dir[db_tag_page(tag)];
  DbPage* page = slot.load(std::memory_order_acquire);
  if (page || !make) return page;
  zt_lock(directory_lock);
  page = slot.load(std::memory_order_acquire);
  if (!page) {
    page = static_cast<DbPage*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(DbPage)));
    // Only the free count is set. The entries rely on zeroed memory, which must read as DB_FREE
    // with no lock, or free_slot_in would find nothing in a new page.
    page->free_count = kDbSlotsPerPage;
    slot.store(page, std::memory_order_release);
  }
  zt_unlock(directory_lock);
  return page;
}

// Locks are made on first use, since most callers reach an entry through an address alone. The
// second test under the directory lock keeps two threads from each making one and losing a handle.
void make_entry_lock(DbEntry* entry) {
  if (entry->lock) return;
  zt_lock(directory_lock);
  if (!entry->lock) zt_init_lock(&entry->lock);
  zt_unlock(directory_lock);
}

// A slot in `page` (from its hint upward, wrapping) whose state is free, or -1.
int free_slot_in(const DbPage* page) {
  if (page->free_count <= 0) return -1;
  for (int i = 0; i < kDbSlotsPerPage; ++i) {
    // The hint is the slot last taken or last freed. After a release the freed slot is therefore
    // tried first; after an allocation the search starts at the taken slot and moves on. From the
    // last slot it wraps to slot 0.
    int slot = (page->hint + i) % kDbSlotsPerPage;
    if (page->entries[slot].state == DB_FREE) return slot;
  }
  return -1;
}

// Frees a slot whose contents were already handed on or released.
void release_slot(Tag tag, DbEntry* entry) {
  // Callers hold the database lock, which guards the page's hint and free count. The data pointer
  // is simply wiped, so it must have been released or passed on before.
  DbPage* page = page_of(tag, 0);
  page->hint = db_tag_slot(tag);
  ++page->free_count;
  // The handle has to go before the entry is zeroed, or it would be lost. The zeroed entry reads
  // as free, and its next user gets a new lock from make_entry_lock.
  zt_delete_lock(&entry->lock);
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
}

int is_default_transaction(const ThreadState* state) {
  return state->transaction_number == 0 || state->transaction_number == state->session_number ||
         state->transaction_number == state->world_number;
}

// Callers hold database_lock2. An empty array sends nothing, and `flushes` counts messages rather
// than tags.
void flush_deferred() {
  if (deferred_flush_count > 0) {
    ++statistics.flushes;
    db_net_broadcast_flush(deferred_flush, deferred_flush_count);
  }
  deferred_flush_count = 0;
}

void deferred_add(Tag tag) {
  if (deferred_flush_count == kDeferredFlushSize) flush_deferred();
  deferred_flush[deferred_flush_count++] = tag;
}

// Fills the local copy of another host's item from that host; fatal
// `not_connected` when that host is not connected, `failed` when the fetch fails.
void fetch_copy(Tag tag, DbEntry* entry, int not_connected, int failed) {
  const int host = db_tag_host(tag);
  if (!msg_host_connected(host)) zt_nfatal(not_connected, "invalid tag value %#x requested", tag);
  zt_lock(entry->lock);
  // Tested again under the entry lock: another thread may have fetched the item while this one
  // waited, and a second fetch would overwrite its data pointer.
  if (entry->data == nullptr || entry->state == DB_FREE) {
    int type = 0;
    int size = 0;
    void* data = db_net_fetch(host, tag, &type, &size);
    if (data == nullptr) {
      // The lock is given back before the fatal error, so that shutdown code does not meet it
      // held.
      zt_unlock(entry->lock);
      zt_nfatal(failed, "database network access failed");
    }
    entry->data = data;
    entry->size = size;
    entry->type = static_cast<std::uint8_t>(type);
    entry->state = DB_PRESENT;
    // Marks the copy as shared, so a later flush or delete of this tag on this host is broadcast
    // as well.
    entry->shared = 1;
  }
  zt_unlock(entry->lock);
}

DbEntry* fetch_job_entry(Tag tag) {
  DbEntry* entry = db_get_entry(tag);
  // Pinned before the data is looked at. Each return of an entry leaves this pin for the caller to
  // undo; only the failed job takes it back here.
  pin(entry);
  if (entry->data && entry->state != DB_PAGING && entry->state != DB_SWAPPED) return entry;
  zt_lock(entry->lock);  // waits for a thread that is filling the item
  zt_unlock(entry->lock);
  // A failed page-in leaves the item without data, so the next test falls through to running the
  // job again instead of failing the access.
  if (entry->state == DB_SWAPPED) db_swap_page_in(tag);
  if (!entry->data) {
    if (!job_run_or_wait(tag)) {
      // A failed job ends this access, not the process: the caller treats
      // null as a failed piece of work.
      unpin_counter(entry);
      ++request_error_count;
      zt_nerror(37, "database job execution failed");
      return nullptr;
    }
    // The job reported success but left no data. The entry is returned all the same: fetch_entry
    // then asks the tag's own host, or ends fatally if that is this host.
    if (!entry->data) zt_debug("job execution for tag %#x type %d yields nothing, trying network.", tag, entry->type);
  }
  return entry;
}

// Brings the item into memory in steps: pin, page in from swap, wait for a local fill, then fetch
// from the owning host. Null comes back only for a failed job; the other failures are fatal.
DbEntry* fetch_entry(Tag tag, int host) {
  DbEntry* entry;
  if (db_is_job_tag(tag)) {
    entry = fetch_job_entry(tag);
    if (!entry) return nullptr;
  } else {
    entry = db_lookup_entry(tag, 0);
    // Ordinary items are pinned only if their type is pin-counted. zt_db_unpin applies the same
    // test, which keeps the counts balanced when callers unpin whatever they accessed.
    if (pin_counted(entry->type)) pin(entry);
    if (entry->state == DB_SWAPPED) {
      // Taking and dropping the lock waits for a thread that is working on the item before the
      // page-in starts.
      zt_lock(entry->lock);
      zt_unlock(entry->lock);
      db_swap_page_in(tag);
    }
  }
  // An item of this host may be in the middle of being filled by another thread; poll every 50 ms
  // until its state changes. Items of other hosts skip the wait and go to fetch_copy below, which
  // takes the entry lock.
  if (db_tag_host(tag) == host)
    while (entry->state == DB_FILLING) os_sleep_ms(50);
  if (entry->state == DB_FREE) zt_nfatal(11, "accessed invalid (deleted?) DB tag %#x", tag);
  // Data is still missing here. For a foreign tag the owner can supply it; for a tag of this host
  // there is nobody left to ask, so the access is fatal.
  if (entry->state == DB_FILLING || !entry->data) {
    if (db_tag_host(tag) != host) fetch_copy(tag, entry, 63, 10);
    else zt_nfatal(0, "accessing unknown tag %#x", tag);
  }
  return entry;
}

// The measured time includes everything the access waits for: jobs, page-ins and network fetches.
// Ticks are kept raw and turned into seconds in db_statistics_snapshot.
DbEntry* access_entry(Tag tag) {
  ++request_count;
  const std::int64_t start = os_monotonic_count();
  DbEntry* entry = fetch_entry(tag, caller_state()->host_number);
  request_ticks += os_monotonic_count() - start;
  return entry;
}

// The calling thread's transaction (session 0) or session record, null
// without a transaction.
TransRecord* tag_list_record(int session) {
  ThreadState* state = caller_state();
  // Transaction 0 keeps no list, not even for the session, so adding and removing tags then
  // quietly does nothing.
  if (state->transaction_number == 0) return nullptr;
  auto* record = static_cast<TransRecord*>(session ? state->session_record : state->transaction_record);
  return record && record->tag_list && record->lock ? record : nullptr;
}

// The caller holds the record's lock. The copy includes entry 0 and so carries the count along.
// The old block is released, so entry pointers taken before the call must be loaded again.
void grow_tag_list(TransRecord* record) {
  const int capacity = record->tag_capacity + 1024;
  void* list = mem_raw_allocate(__FILE__, __LINE__, sizeof(TagListEntry) * static_cast<std::size_t>(capacity));
  std::memcpy(list, record->tag_list, sizeof(TagListEntry) * static_cast<std::size_t>(record->tag_capacity));
  mem_raw_release(__FILE__, __LINE__, record->tag_list);
  record->tag_list = list;
  record->tag_capacity = capacity;
}

// ZT_DEBUG_SLAVE_TAGS: what a host that comes or goes still holds here.
void report_host_tags(int host, int joined, int) {
  struct Count {
    int host;
    int items;
  } count{host, 0};
  // Counts the items held here whose tag belongs to that host, job items included, by walking the
  // whole directory.
  db_for_each_entry(
      [](Tag tag, DbEntry*, void* data) {
        auto* c = static_cast<Count*>(data);
        if (db_tag_host(tag) == c->host) ++c->items;
      },
      &count);
  zt_info("Found %d still existing tags for %s host %d", count.items, joined ? "connecting" : "disconnecting", host);
}

}  // namespace

int db_is_job_tag(Tag tag) { return (tag & kDbJobFlag) ? 1 : 0; }

int db_is_pin_counted(int type) { return pin_counted(type) ? 1 : 0; }

LockHandle db_lock() { return database_lock; }
LockHandle db_swap_lock() { return swap_lock; }
int db_active() { return active; }

// Returns the previous setting as 0 or 1, so a caller can restore it afterwards.
int db_set_split_flag(int on) { return split_flag.exchange(on ? 1 : 0); }

std::uint32_t db_stamp_counter() { return stamp_counter.load(); }

std::uint32_t db_next_stamp() {
  std::uint32_t stamp = stamp_counter.fetch_add(1);
  // Only the caller that draws 0xFFFFFFFF sees the sum wrap to 0, so one thread per round starts
  // the timewarp. It still returns 0xFFFFFFFF as its own stamp.
  if (stamp + 1 == 0) db_timewarp();
  return stamp;
}

void db_restart_stamps(std::uint32_t value) { stamp_counter.store(value); }

// Never creates anything: null means that the page does not exist. A non-null result may still be
// a free slot, so callers have to check the state.
DbEntry* db_entry_address(Tag tag) {
  DbPage* page = page_of(tag, 0);
  return page ? &page->entries[db_tag_slot(tag)] : nullptr;
}

// Creates directory, page and entry lock as needed, so it also succeeds for tags never used here;
// their entry then reads as free. It does not follow split items: the header of `tag` itself is
// returned.
DbEntry* db_get_entry(Tag tag) {
  assert(tag != 0);
  DbEntry* entry = &page_of(tag, 1)->entries[db_tag_slot(tag)];
  make_entry_lock(entry);
  return entry;
}

DbEntry* db_lookup_entry(Tag tag, int fetch_mode) {
  (void)fetch_mode;  // fetching from other hosts is the network layer's
  ThreadState* state = caller_state();
  // Each pass handles one tag. A split item replaces `tag` with the one visible to the caller and
  // goes round again, so the target gets the same page, fetch and split checks.
  for (;;) {
    DbEntry* entry = db_entry_address(tag);
    if (!entry) {
      // The page is made with the database lock held and the directory lock taken inside it.
      // db_alloc_entry nests them in the same order; the reverse order elsewhere could deadlock.
      zt_lock(database_lock);
      if (tag == 0) {
        zt_unlock(database_lock);
        zt_nfatal(8, "attempt to access null DB tag");
      }
      entry = db_get_entry(tag);
      zt_unlock(database_lock);
      // A slot of a page that never existed was never used here.
      if (entry->state == DB_FREE && db_tag_host(tag) == state->host_number)
        zt_nfatal(52, "accessing unknown tag %#x", tag);
    }
    // Must come before the split test: only after the fetch does the type of a foreign item hold
    // its real value.
    if (entry->state == DB_FREE && db_tag_host(tag) != state->host_number) fetch_copy(tag, entry, 61, 51);
    if (entry->type == SCENE_SPLIT && entry->state != DB_FREE) {
      if (is_default_transaction(state))
        zt_debug("default transaction cannot access split tag %#x (ok if delete)", tag);
      tag = db_split_resolve(entry, tag, 1);
      continue;
    }
    make_entry_lock(entry);
    return entry;
  }
}

DbEntry* db_entry_resolved(Tag tag) {
  // A lookup without side effects on pages: unknown tags give null and nothing is fetched from
  // other hosts. It follows one split only, but still ends fatally if the caller can see no
  // version.
  DbEntry* entry = db_entry_address(tag);
  if (!entry || entry->type != SCENE_SPLIT || entry->state == DB_FREE) return entry;
  return db_entry_address(db_split_resolve(entry, tag, 1));
}

DbEntry* db_alloc_entry(Tag* tag, int type, int job) {
  // Finds a slot on this host and returns it pinned, in state DB_PRESENT but with null data. The
  // caller fills in data and size, and drops the pin with unpin_counter if nobody is to hold it.
  ThreadState* state = caller_state();
  const int host = state->host_number;
  // Job items and ordinary items use separate page ranges, so the page number alone tells them
  // apart. Ordinary items start at page 1, which leaves page 0 unused.
  const int first = job ? kDbFirstJobPage : 1;
  const int last = job ? kDbPagesPerHost - 1 : kDbFirstJobPage - 1;
  zt_lock(database_lock);
  ++statistics.creates;
  ++statistics.tags;
  HostDirectory dir = host_directory(host, 0);
  int page_number = first, slot = 0;
  if (dir) {
    for (; page_number <= last; ++page_number) {
      DbPage* page = dir[page_number].load(std::memory_order_acquire);
      // Pages are filled from the bottom, so the first missing page ends the search and will be
      // created. If pages 1 and 2 are full and page 3 is missing, `slot` is still -1 from page 2;
      // it becomes 0 below and the item lands in page 3, slot 0.
      if (!page) break;
      slot = free_slot_in(page);
      if (slot >= 0) break;
    }
    if (page_number > last) {
      zt_unlock(database_lock);
      zt_nfatal(16, "all tags in use, database is full");
    }
    if (slot < 0) slot = 0;
  }
  *tag = db_make_tag(host, page_number, slot);
  // Creates the directory and page if the search found none, which is why the page is looked up
  // only afterwards.
  DbEntry* entry = db_get_entry(*tag);
  DbPage* page = page_of(*tag, 0);
  --page->free_count;
  page->hint = slot;
  // Resetting the entry would wipe the lock handle that db_get_entry has just ensured, so it is
  // saved and put back.
  LockHandle lock = entry->lock;
  *entry = DbEntry{};
  entry->lock = lock;
  entry->pin_index = pin_index_for(*tag, type);
  entry->type = static_cast<std::uint8_t>(type);
  entry->state = DB_PRESENT;
  // Draws the stamp directly instead of through db_next_stamp, which could start the timewarp
  // while the database lock is held. The wrap is noted and handled after the unlock.
  entry->lru_stamp = stamp_counter.fetch_add(1);
  ++state->pin_counters[entry->pin_index];
  const bool wrapped = stamp_counter.load() == 0;
  zt_unlock(database_lock);
  if (wrapped) db_timewarp();
  return entry;
}

void* zt_db_create(Tag* tag, int type, int size) {
  ModuleScope scope(MOD_DB);
  assert(tag != nullptr && size >= 0);
  // An item of size 0 still gets one byte and reports size 1, because null data means "not there"
  // to fetch_entry.
  if (size == 0) size = 1;
  const int creator = lib_caller_module();
  DbEntry* entry = db_alloc_entry(tag, type, 0);
  entry->data = zt_mem_int_allocate(__FILE__, __LINE__, static_cast<std::size_t>(size));
  entry->size = size;
  entry->creator_module = static_cast<std::uint8_t>(creator);
  entry->creating_transaction = caller_state()->transaction_number;
  entry->creation_stamp = entry->lru_stamp;
  // Records the tag in the transaction's list; with transaction 0 this does nothing.
  db_trans_add_tag(*tag, 0);
  // db_alloc_entry pins every new item. Pin-counted types keep that pin and the caller must unpin
  // them; for other types it is taken back, since zt_db_unpin would ignore them.
  if (!pin_counted(type)) unpin_counter(entry);
  return entry->data;
}

void* zt_db_access(Tag tag) {
  ModuleScope scope(MOD_DB);
  // Job items and pin-counted types come back pinned and need a zt_db_unpin when the caller is
  // done with the data. Null means that the item's job failed, and then no pin is left.
  DbEntry* entry = access_entry(tag);
  return entry ? entry->data : nullptr;
}

void* zt_db_access_type(int* type, Tag tag) {
  ModuleScope scope(MOD_DB);
  DbEntry* entry = access_entry(tag);
  if (type) *type = entry ? entry->type : 0;
  return entry ? entry->data : nullptr;
}

DbEntry* db_access_entry(Tag tag) {
  ModuleScope scope(MOD_DB);
  return access_entry(tag);
}

// Pins without asking for data: a job tag gets its entry even if the job has not run yet, and a
// swapped item stays swapped.
DbEntry* db_pin_entry(Tag tag) {
  ModuleScope scope(MOD_DB);
  DbEntry* entry = db_is_job_tag(tag) ? db_get_entry(tag) : db_lookup_entry(tag, 0);
  if (db_is_job_tag(tag) || pin_counted(entry->type)) pin(entry);
  return entry;
}

void zt_db_unpin(Tag tag) {
  ModuleScope scope(MOD_DB);
  if (tag == 0) {
    zt_nerror(12, "attempt to unpin null tag");
    return;
  }
  DbEntry* entry = db_is_job_tag(tag) ? db_get_entry(tag) : db_lookup_entry(tag, 0);
  // Must mirror the pin test in fetch_entry. Lowering the counter for an uncounted type would
  // spoil the count of another item with the same pin index.
  if (!db_is_job_tag(tag) && !pin_counted(entry->type)) return;
  // Stamped at the end of use too, so an item held for a long time does not look old as soon as it
  // is let go.
  stamp(entry);
  unpin_counter(entry);
}

int zt_db_type(Tag tag) {
  ModuleScope scope(MOD_DB);
  // Counts as a request but is not timed. It neither pins the item nor runs a job, so no unpin
  // follows.
  ++request_count;
  return db_lookup_entry(tag, 0)->type;
}

int zt_db_size(Tag tag) {
  ModuleScope scope(MOD_DB);
  // Goes through a full access, because a job item has no size before its job has run. The pin is
  // undone at once; a failed job gives 0.
  DbEntry* entry = access_entry(tag);
  if (!entry) return 0;
  const int size = entry->size;
  zt_db_unpin(tag);
  return size;
}

Tag zt_db_copy(Tag tag) {
  ModuleScope scope(MOD_DB);
  DbEntry* source = access_entry(tag);
  if (!source) return 0;
  Tag copy = 0;
  // The copy is an ordinary item even if the source is a job item, since zt_db_create allocates
  // outside the job pages. Both are unpinned at the end, so the caller gets only the tag.
  void* data = zt_db_create(&copy, source->type, source->size);
  std::memcpy(data, source->data, static_cast<std::size_t>(source->size));
  zt_db_unpin(tag);
  zt_db_unpin(copy);
  return copy;
}

void* zt_db_realloc(Tag tag, int size) {
  ModuleScope scope(MOD_DB);
  assert(size >= 0);
  // The access pin remains on success, so the returned pointer must be unpinned like one from
  // zt_db_access. Older pointers to the data may be stale afterwards, and copies on other hosts
  // are not flushed here.
  DbEntry* entry = access_entry(tag);
  if (!entry) return nullptr;
  if (size == 0) size = 1;
  zt_lock(database_lock);
  ++statistics.reallocs;
  if (entry->state == DB_EXTERNAL) {
    // The caller's block is not ours to resize: the item gets its own copy.
    void* own = zt_mem_int_allocate(__FILE__, __LINE__, static_cast<std::size_t>(size));
    // Copies the smaller of both sizes: growing 100 bytes to 150 copies 100, shrinking them to 40
    // copies 40.
    std::memcpy(own, entry->data, static_cast<std::size_t>(size < entry->size ? size : entry->size));
    entry->data = own;
    entry->state = DB_PRESENT;
  } else {
    entry->data = zt_mem_int_reallocate(__FILE__, __LINE__, entry->data, static_cast<std::size_t>(size));
  }
  entry->size = size;
  zt_unlock(database_lock);
  return entry->data;
}

void db_free_entry(Tag tag, DbEntry* entry) {
  zt_lock(database_lock);
  if (entry->state == DB_FREE) {
    // Freeing a free slot again would count it twice in its page.
    zt_unlock(database_lock);
    return;
  }
  ++statistics.deletes;
  // Hosts holding copies drop them: the tag may soon name another item.
  if (entry->shared) db_net_broadcast_flush(&tag, 1);
  // DB_EXTERNAL is left out on purpose: that block belongs to whoever passed it to
  // db_set_external. A swapped item has a file to remove instead of memory.
  if (entry->state == DB_PRESENT || (entry->state == DB_FILLING && entry->data))
    zt_mem_int_release(__FILE__, __LINE__, entry->data);
  else if (entry->state == DB_SWAPPED)
    db_swap_remove(tag);
  release_slot(tag, entry);
  zt_unlock(database_lock);
}

void zt_db_delete(Tag tag) {
  ModuleScope scope(MOD_DB);
  if (tag == 0) return;
  // Deferred-delete mode is not offered: every delete happens now.
  DbEntry* entry = db_get_entry(tag);
  if (entry->state == DB_FREE) return;
  // Only the transaction that created the item removes it for real. Any other one gets a split
  // record, so the item stays visible to the rest.
  if (entry->creating_transaction == caller_state()->transaction_number) {
    // Job items need the job queue's consent first; when job_delete returns 0 the item stays as it
    // is.
    if (db_is_job_tag(tag) && !job_delete(tag, entry)) return;
    db_free_entry(tag, entry);
    db_trans_remove_tag(tag, 0);
    return;
  }
  db_split(entry, tag, 1);
}

void zt_db_deferredflush(Tag tag) {
  ModuleScope scope(MOD_DB);
  DbEntry* entry = db_entry_address(tag);
  // An item that is not shared has no copies elsewhere, so there is nothing to flush.
  if (!entry || !entry->shared) return;
  zt_lock(database_lock2);  // guards the deferred-flush array
  deferred_add(tag);
  zt_unlock(database_lock2);
}

// Tag 0 sends whatever zt_db_deferredflush has collected. A shared tag is added and sent with the
// rest, while an unshared one returns early and leaves the collected tags waiting.
void zt_db_flush(Tag tag) {
  ModuleScope scope(MOD_DB);
  if (tag != 0) {
    DbEntry* entry = db_entry_address(tag);
    if (!entry || !entry->shared) return;
  }
  zt_lock(database_lock2);
  if (tag != 0) deferred_add(tag);
  flush_deferred();
  zt_unlock(database_lock2);
}

DbEntry* db_access_for_edit(Tag tag) {
  ModuleScope scope(MOD_DB);
  DbEntry* entry = access_entry(tag);
  // Edits happen in place unless splitting is switched on and the item belongs to transaction 0.
  // Null is passed on after a failed job.
  if (!entry || !split_flag.load() || entry->creating_transaction != 0) return entry;
  ThreadState* state = caller_state();
  if (is_default_transaction(state)) {
    zt_nerror(44, "split tag %#x on behalf of default transaction %#x", tag, state->transaction_number);
    return entry;
  }
  // Takes the entry of `tag` itself, since `entry` may already be the resolved version and the
  // split list hangs on the original tag. A second edit in the same transaction gets the same copy
  // back from db_split.
  DbEntry* copy = db_split(db_get_entry(tag), tag, 0);
  return copy ? copy : entry;
}

void db_set_type(Tag tag, int type) { db_get_entry(tag)->type = static_cast<std::uint8_t>(type); }

// The block stays the caller's: deleting the item, dropping its data and db_exit all leave
// external data alone, so it must outlive the item's use. Data the item held before is not
// released here.
void db_set_external(Tag tag, void* data, int size) {
  DbEntry* entry = db_get_entry(tag);
  entry->data = data;
  entry->size = size;
  entry->state = DB_EXTERNAL;
}

int db_make_job_item(Tag* tag, int type, int creator) {
  ModuleScope scope(MOD_DB);
  // The item starts without data, so its first access runs the job through fetch_job_entry. Nobody
  // uses it yet, hence the pin from the allocation is dropped below.
  DbEntry* entry = db_alloc_entry(tag, type, 1);
  entry->creator_module = static_cast<std::uint8_t>(creator);
  entry->creating_transaction = caller_state()->transaction_number;
  entry->creation_stamp = entry->lru_stamp;
  db_trans_add_tag(*tag, 0);
  unpin_counter(entry);
  return 1;
}

void db_move_item(Tag destination, Tag source) {
  ModuleScope scope(MOD_DB);
  DbEntry* to = db_get_entry(destination);
  DbEntry* from = db_get_entry(source);
  // Ownership of the data moves with the pointer; nothing is copied or released, so the
  // destination should hold no data of its own. It keeps its own lock, pin index, private level
  // and shared flag.
  zt_lock(database_lock);
  to->data = from->data;
  to->size = from->size;
  to->lru_stamp = from->lru_stamp;
  to->creation_stamp = from->creation_stamp;
  to->creating_transaction = from->creating_transaction;
  to->state = from->state;
  to->type = from->type;
  to->creator_module = from->creator_module;
  // Frees the source slot without touching the data, which now belongs to the destination.
  release_slot(source, from);
  zt_unlock(database_lock);
  db_trans_remove_tag(source, 0);
}

DbEntry* db_drop_data(Tag tag, int keep) {
  DbEntry* entry = db_get_entry(tag);
  // The entry is returned only when `keep` is set; all other paths return null, whether or not
  // something was dropped.
  if (keep) return entry;
  if (entry->state == DB_PRESENT) {
    zt_mem_int_release(__FILE__, __LINE__, entry->data);
  } else if (entry->state == DB_EXTERNAL) {
    // External data is just forgotten, not released. As a present item without data, a job item
    // then runs its job again on the next access.
    entry->state = DB_PRESENT;
  } else {
    return nullptr;
  }
  entry->data = nullptr;
  entry->size = 0;
  return nullptr;
}

// The caller takes over the block and must release it. The state is left alone, so the entry is
// then present but empty.
void* db_take_entry_data(DbEntry* entry) {
  zt_lock(entry->lock);
  void* data = entry->data;
  entry->data = nullptr;
  entry->size = 0;
  zt_unlock(entry->lock);
  return data;
}

// The level can be set once, and only before the first split, because db_split consults it for
// each new record. All refusals return null and change nothing.
DbEntry* db_set_privatelevel(Tag tag, int level) {
  ModuleScope scope(MOD_DB);
  if (db_is_job_tag(tag)) {
    zt_nerror(47, "on-demand jobs such as textures or objects must be public, ignoring private/session");
    return nullptr;
  }
  if (level == 0) {
    zt_nerror(41, "setting a tag to non-private is not supported");
    return nullptr;
  }
  DbEntry* entry = db_get_entry(tag);
  if (entry->type == SCENE_SPLIT) {
    zt_nerror(42, "tag has been edited. too late to privatize.");
    return nullptr;
  }
  if (entry->private_level != 0) {
    zt_nerror(43, "tags privatelevel was already set.");
    return nullptr;
  }
  entry->private_level = static_cast<std::uint8_t>(level);
  return entry;
}

int db_get_privatelevel(Tag tag) { return db_get_entry(tag)->private_level; }

void db_mark_changed(Tag tag) { db_get_entry(tag)->change_flags |= DB_CHANGED_PREPROCESS | DB_CHANGED_ECHO; }

void db_mark_shared(Tag tag) { db_get_entry(tag)->shared = 1; }

void db_trans_add_tag(Tag tag, int session) {
  TransRecord* record = tag_list_record(session);
  if (!record) return;
  zt_lock(record->lock);
  auto* entries = static_cast<TagListEntry*>(record->tag_list);
  // Entry 0 holds the count, so a list of capacity 1024 has room for 1023 tags. With a count of
  // 1023 the test reads 1024 >= 1024 and the list grows to 2048 entries first.
  if (static_cast<int>(entries[0].tag) + 1 >= record->tag_capacity) {
    grow_tag_list(record);
    entries = static_cast<TagListEntry*>(record->tag_list);
  }
  // Raises the count in entry 0 and stores at the new index: a count of 3 becomes 4 and the tag
  // goes into entry 4.
  entries[++entries[0].tag].tag = tag;
  zt_unlock(record->lock);
}

void db_trans_remove_tag(Tag tag, int session) {
  TransRecord* record = tag_list_record(session);
  if (!record) return;
  zt_lock(record->lock);
  auto* entries = static_cast<TagListEntry*>(record->tag_list);
  // Searches from the end, where recent tags are, and removes one occurrence. The last entry fills
  // the gap, so order is lost: removing A from A, B, C leaves C, B. An empty list skips the loop.
  for (Tag i = entries[0].tag; i >= 1; --i) {
    if (entries[i].tag != tag) continue;
    entries[i] = entries[entries[0].tag--];
    break;
  }
  zt_unlock(record->lock);
}

int db_trans_tag_count(int session) {
  TransRecord* record = tag_list_record(session);
  return record ? static_cast<int>(static_cast<TagListEntry*>(record->tag_list)[0].tag) : 0;
}

// Walks all hosts and pages without a lock, so items created or freed meanwhile may or may not be
// visited. Split items are passed as they are, unresolved, and the job flag is added to tags from
// the job pages.
void db_for_each_entry(void (*visit)(Tag tag, DbEntry* entry, void* data), void* data) {
  for (int host = 0; host < kDbHosts; ++host) {
    HostDirectory dir = directory[host].load(std::memory_order_acquire);
    if (!dir) continue;
    for (int page_number = 0; page_number < kDbPagesPerHost; ++page_number) {
      DbPage* page = dir[page_number].load(std::memory_order_acquire);
      if (!page) continue;
      for (int slot = 0; slot < kDbSlotsPerPage; ++slot)
        if (page->entries[slot].state != DB_FREE)
          visit(db_make_tag(host, page_number, slot) | (page_number >= kDbFirstJobPage ? kDbJobFlag : 0),
                &page->entries[slot], data);
    }
  }
}

void db_count_served(double seconds, int request_bytes) {
  // The network totals have their own lock, so counting them does not wait for allocations under
  // the database lock.
  zt_lock(database_lock3);
  ++statistics.server_ops;
  statistics.server_seconds += seconds;
  ++statistics.receive_requests;
  statistics.kbytes_received += request_bytes / 1024.0;
  zt_unlock(database_lock3);
}

void db_count_fetched(double seconds, int bytes, int requests) {
  zt_lock(database_lock3);
  statistics.send_requests += requests;
  statistics.send_seconds += seconds;
  statistics.kbytes_sent += bytes / 1024.0;
  zt_unlock(database_lock3);
}

void db_statistics_snapshot(DbStatistics* out) {
  zt_lock(database_lock3);
  *out = statistics;
  zt_unlock(database_lock3);
  // Requests are counted in atomics outside the struct, so their fields are filled in after the
  // copy. 3,000,000 ticks at a frequency of 1,000,000 per second give 3 seconds.
  out->request_seconds =
      static_cast<double>(request_ticks.load()) / static_cast<double>(os_monotonic_frequency());
  out->requests = request_count.load();
  out->request_errors = request_error_count.load();
}

void db_init() {
  ModuleScope scope(MOD_DB);
  if (active) return;
  statistics = DbStatistics{};
  request_count = request_error_count = 0;
  request_ticks = 0;
  // The locks must exist before the message handler and the hooks are registered below, since
  // either may lead to calls that take them.
  zt_init_lock(&database_lock);
  zt_init_lock(&database_lock2);
  zt_init_lock(&database_lock3);
  zt_init_lock(&deferred_delete_lock);
  zt_init_lock(&directory_lock);
  zt_init_lock(&swap_lock);
  stamp_counter.store(2);
  active = 1;
  msg_register_handler(MOD_DB, db_net_receive);
  const char* slave_tags = std::getenv("ZT_DEBUG_SLAVE_TAGS");
  if (slave_tags && !msg_is_slave()) msg_register_host_callback(MOD_DB, report_host_tags);
  LibHooks& hooks = lib_hooks();
  hooks.db_summary = db_statistics;
  hooks.db_dump = [] { zt_db_dump(0); };
  // The initialiser is positional: the order must match the fields of JobDbHooks, and a swap of
  // two functions with equal signatures would still compile.
  hooks.job_db = JobDbHooks{
      db_make_job_item,
      db_move_item,
      [](void* entry) { return db_take_entry_data(static_cast<DbEntry*>(entry)); },
      [](std::uint32_t tag) { db_drop_data(tag, 0); },
      db_mark_shared,
      db_swap_remove,
      zt_db_delete,
      [](std::uint32_t tag) -> void* { return db_pin_entry(tag); },
      zt_db_unpin,
      [](std::uint32_t tag, void* data, std::size_t size) { db_set_external(tag, data, static_cast<int>(size)); },
      [](std::uint32_t tag) -> std::size_t {
        // Looks without pinning or creating; unknown tags and empty items both give 0.
        const DbEntry* entry = db_entry_address(tag);
        return entry && entry->size > 0 ? static_cast<std::size_t>(entry->size) : 0;
      },
      db_net_announce};
}

void db_exit() {
  ModuleScope scope(MOD_DB);
  if (!active) return;
  // Hooks and message handler go first, so that nothing new comes in while the directory is taken
  // apart.
  lib_hooks().db_summary = nullptr;
  lib_hooks().db_dump = nullptr;
  lib_hooks().job_db = JobDbHooks{};
  msg_register_handler(MOD_DB, nullptr);
  if (std::getenv("ZT_DEBUG_SLAVE_TAGS")) msg_register_host_callback(MOD_DB, nullptr);
  zt_lock(database_lock);
  for (auto& host : directory) {
    HostDirectory dir = host.exchange(nullptr);
    if (!dir) continue;
    for (int page_number = 0; page_number < kDbPagesPerHost; ++page_number) {
      DbPage* page = dir[page_number].load();
      if (!page) continue;
      for (DbEntry& entry : page->entries) {
        // External blocks stay with their owners and free slots hold nothing. The page itself is
        // released only after its entries' locks are gone.
        if (entry.state != DB_EXTERNAL && entry.state != DB_FREE) zt_mem_int_release(__FILE__, __LINE__, entry.data);
        zt_delete_lock(&entry.lock);
      }
      zt_mem_int_release(__FILE__, __LINE__, page);
    }
    zt_mem_int_release(__FILE__, __LINE__, dir);
  }
  zt_unlock(database_lock);
  // Runs while the swap lock still exists; the locks are deleted afterwards, in the reverse order
  // of db_init.
  db_swap_exit();
  deferred_flush_count = 0;
  active = 0;
  zt_delete_lock(&swap_lock);
  zt_delete_lock(&directory_lock);
  zt_delete_lock(&deferred_delete_lock);
  zt_delete_lock(&database_lock3);
  zt_delete_lock(&database_lock2);
  zt_delete_lock(&database_lock);
}

// ---- Split tags ----

namespace {

// The time of the calling transaction: the transaction records carry none
// yet, so every transaction stands at the default transaction's time.
constexpr std::int32_t kTransactionTime = 1;
// Also serves as the depth of records without a session, so a record of the caller's own session,
// at depth 0, wins over them.
constexpr int kMaxNestedSessions = 64;

DbSplitRecord* split_records(DbEntry* split) { return static_cast<DbSplitRecord*>(split->data); }

int split_record_count(DbEntry* split) {
  // The list ends at the first record with time 0 or at the end of the block. Every stored record
  // therefore needs a non-zero time.
  const int capacity = split->size / static_cast<int>(sizeof(DbSplitRecord));
  int count = 0;
  while (count < capacity && split_records(split)[count].time != 0) ++count;
  return count;
}

// Depth of `session` in the thread's nesting (0 innermost), -1 when absent.
int session_depth(const ThreadState* state, int session) {
  // Only the current session is known here, so the result is 0 for it and -1 for any other.
  const int nested[1] = {state->session_number};
  for (int depth = 0; depth < 1 && depth < kMaxNestedSessions; ++depth)
    if (nested[depth] == session) return depth;
  return -1;
}

// Appends a record, growing the list when the one after it would not fit.
DbSplitRecord* append_split_record(DbEntry* split) {
  const int count = split_record_count(split);
  // Room is needed for the new record and an empty one after it: with 3 records in use the block
  // must hold 5. Growing may move the list, so record pointers taken earlier are no longer valid.
  if ((count + 2) * static_cast<int>(sizeof(DbSplitRecord)) > split->size) {
    zt_debug("grow split: sdelta = %d size = %d", kDbSplitListStep, split->size + kDbSplitListStep);
    split->data = zt_mem_int_reallocate(__FILE__, __LINE__, split->data,
                                        static_cast<std::size_t>(split->size + kDbSplitListStep));
    split->size += kDbSplitListStep;
  }
  return &split_records(split)[count];
}

// Turns `entry` into a split item whose first record names a new item
// holding the old header and data.
void make_split_item(DbEntry* entry, Tag tag) {
  Tag moved = 0;
  DbEntry* target = db_alloc_entry(&moved, entry->type, db_is_job_tag(tag));
  unpin_counter(target);
  // The moved item takes over the whole header but keeps its own lock and pin index. The old
  // entry's lock is held by db_split at this moment and must stay with the old tag.
  const LockHandle lock = target->lock;
  const std::uint16_t pin_index = target->pin_index;
  *target = *entry;
  target->lock = lock;
  target->pin_index = pin_index;
  const std::int32_t old_transaction = entry->creating_transaction;
  entry->type = SCENE_SPLIT;
  entry->state = DB_PRESENT;
  entry->reference_count = 0;
  entry->pin_index = 0;
  entry->change_flags = 0;
  entry->shared = 0;
  entry->reserved = 0;
  entry->size = kDbSplitListStep;
  entry->data = zt_mem_int_allocate(__FILE__, __LINE__, kDbSplitListStep);
  // The first record stands for the unedited item under its creating transaction. If that was 0,
  // every transaction can fall back to it; otherwise only that transaction finds it.
  split_records(entry)[0] = {moved, 0, old_transaction, 1};
}

// A copy of the item the calling transaction sees now. Out: `copy`.
DbEntry* copy_visible_item(DbEntry* split, Tag tag, Tag* copy) {
  // Resolves without locking, because db_split already holds this lock.
  const Tag visible = db_split_resolve(split, tag, 0);
  DbEntry* source = db_get_entry(visible);
  DbEntry* made = db_alloc_entry(copy, source->type, db_is_job_tag(tag));
  unpin_counter(made);
  const LockHandle lock = made->lock;
  const std::uint16_t pin_index = made->pin_index;
  *made = *source;
  made->lock = lock;
  made->pin_index = pin_index;
  // The copied header still points at the source's data. Cleared first, so that the two items
  // never share a block that both would release.
  made->data = nullptr;
  if (source->data && source->state != DB_EXTERNAL) {
    made->data = zt_mem_int_allocate(__FILE__, __LINE__, static_cast<std::size_t>(source->size > 0 ? source->size : 1));
    std::memcpy(made->data, source->data, static_cast<std::size_t>(source->size));
    made->state = DB_PRESENT;
  }
  return made;
}

std::int32_t record_session(const ThreadState* state, const DbEntry* split, int delete_flag) {
  // A deletion is recorded without a session. Otherwise level 1 and level 255 both mean the
  // current session, and levels from 2 to 254 end fatally, as deeper nesting is not available.
  if (delete_flag) return 0;
  const int level = split->private_level;
  if (level == 255) return state->session_number;
  if (level > 1) {
    zt_debug("slist %d, look at %d, slist[%d] = %#x", 1, level, level, 0);
    zt_nfatal(50, "cannot split tag %#x. session %#x not nested %d levels deep", 0u, state->session_number, level);
  }
  return state->session_number;
}

}  // namespace

// Pass `lock` 0 only while holding the split's lock. A record of the caller's own transaction wins
// at once. Failing that, records of transaction 0 compete: smaller session depth first, then later
// time. With A in session 0 and B in session 5, a thread in session 5 gets B and one in session 6
// gets A.
Tag db_split_resolve(DbEntry* split, Tag tag, int lock) {
  ThreadState* state = caller_state();
  if (lock) zt_lock(split->lock);
  const DbSplitRecord* records = split_records(split);
  const int count = split_record_count(split);
  const DbSplitRecord* found = nullptr;
  int found_depth = kMaxNestedSessions + 1;
  for (int i = 0; i < count; ++i) {
    const DbSplitRecord& record = records[i];
    if (state->transaction_number != 0 && record.transaction == state->transaction_number) {
      found = &record;
      break;
    }
    if (record.transaction != 0 || record.time > kTransactionTime) continue;
    const int depth = record.session == 0 ? kMaxNestedSessions : session_depth(state, record.session);
    if (depth < 0) continue;
    if (!found || depth < found_depth || (depth == found_depth && record.time > found->time)) {
      found = &record;
      found_depth = depth;
    }
  }
  // Copied out before the unlock, because another thread may then grow and move the list.
  const Tag target = found ? found->target : 0;
  if (lock) zt_unlock(split->lock);
  if (!found) zt_nfatal(1, "unaccessible split tag %#x in transaction %#x", tag, state->transaction_number);
  // A record with target 0 marks a deletion, so the tag is gone for this caller, though others may
  // still see a version.
  if (!target)
    zt_nfatal(2, "accessing unknown tag %#x. found deleted split tag for transaction %#x", tag,
              state->transaction_number);
  return target;
}

DbEntry* db_split(DbEntry* entry, Tag tag, int delete_flag) {
  ThreadState* state = caller_state();
  // Held while db_alloc_entry takes the database lock, so code that holds the database lock must
  // not wait for an entry lock.
  zt_lock(entry->lock);
  if (entry->type != SCENE_SPLIT) make_split_item(entry, tag);
  DbSplitRecord* records = split_records(entry);
  const int count = split_record_count(entry);
  for (int i = 0; i < count; ++i) {
    if (records[i].transaction != state->transaction_number) continue;
    if (delete_flag) {
      records[i].time = 1;
      records[i].transaction = 0;
      zt_unlock(entry->lock);
      return nullptr;
    }
    // This transaction has already edited the item, so it goes on with the same copy. Null means
    // that it had deleted it.
    const Tag target = records[i].target;
    zt_unlock(entry->lock);
    return target ? db_get_entry(target) : nullptr;
  }
  Tag copy = 0;
  // A deletion makes no copy; its tag stays 0 and becomes the record's target, which
  // db_split_resolve reads as deleted.
  DbEntry* made = delete_flag ? nullptr : copy_visible_item(entry, tag, &copy);
  // May move the list, so `records` must not be used from here on.
  DbSplitRecord* record = append_split_record(entry);
  record->target = copy;
  record->session = entry->private_level ? record_session(state, entry, delete_flag) : 0;
  record->transaction = state->transaction_number;
  record->time = kTransactionTime;
  // A record bound to a session is also listed with the session, in addition to the transaction's
  // list below.
  if (record->session) db_trans_add_tag(tag, 1);
  zt_unlock(entry->lock);
  db_trans_add_tag(tag, 0);
  return made;
}

// ---- Dump and statistics ----

namespace {

struct KindTotals {
  std::uint64_t job_size, other_size;
  int jobs, others;
};

void dump_split_records(DbEntry* split) {
  zt_info("SPLIT targtag  trans    session  time");
  const DbSplitRecord* records = split_records(split);
  for (int i = 0, n = split_record_count(split); i < n; ++i)
    zt_info("----- %08x %08x %08x %d", records[i].target, records[i].transaction, records[i].session, records[i].time);
}

void dump_entry(Tag tag, DbEntry* entry, void* data) {
  // Module 0 selects all items. Split items are followed by their records, one line each.
  const int module = *static_cast<int*>(data);
  if (module && entry->creator_module != module) return;
  const char* name = scene_tag_name(tag);
  zt_info("%4d  %-4.4s  %08x  0x%016llx %08x%8d  %3d %c%c %1d  %3d  %3d  %3d=%-10.10s  %s", db_tag_host(tag),
          lib_module_tag(entry->creator_module), tag & ~kDbJobFlag,
          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(entry->data)),
          static_cast<unsigned>(entry->creating_transaction), entry->size, entry->pin_index, entry->shared ? 'F' : '-',
          db_is_job_tag(tag) ? 'J' : '-', entry->state, entry->private_level, entry->reference_count, entry->type,
          zt_scene_type_name(entry->type), name ? name : "-");
  if (entry->type == SCENE_SPLIT && entry->data) dump_split_records(entry);
}

// Rounds to the nearest megabyte by integer division: 1535 KB give 1 and 1536 KB give 2.
double megabytes(std::int64_t kilobytes) { return static_cast<double>((kilobytes + 512) / 1024); }

void print_swap_statistics() {
  DbSwapStatistics swap{};
  db_swap_statistics(&swap);
  if (!swap.limit_kb) return;
  zt_info("disk swap limit %d MB, now %d MB, largest %d MB", swap.limit_kb / 1024,
          static_cast<int>(megabytes(swap.disk_kb)), static_cast<int>(megabytes(swap.largest_kb)));
  // Percentage of the volume that failed, shown only from 1024 KB of failures: 3072 KB written and
  // 1024 KB failed give 102400 / 4096 = 25. The test on paged_out_kb also means 0 is shown if
  // nothing was written at all.
  const std::int64_t failed_share = swap.paged_out_kb && swap.failed_out_kb > 1023
                                        ? swap.failed_out_kb * 100 / (swap.paged_out_kb + swap.failed_out_kb)
                                        : 0;
  zt_info("%d MB swapped out, %d MB swapped in, %d MB failed to swap out (%d%%)",
          static_cast<int>(megabytes(swap.paged_out_kb)), static_cast<int>(megabytes(swap.paged_in_kb)),
          static_cast<int>(megabytes(swap.failed_out_kb)), static_cast<int>(failed_share));
}

}  // namespace

void zt_db_dump(int module) {
  ModuleScope scope(MOD_DB);
  zt_info("host  mod        tag                addr   ctrans    size pidx fj v priv refs    type          zt name");
  db_for_each_entry(dump_entry, &module);
}

void db_statistics() {
  ModuleScope scope(MOD_DB);
  DbStatistics s{};
  db_statistics_snapshot(&s);
  zt_info("%d tags, %d creates, %d reallocs", static_cast<int>(s.tags), static_cast<int>(s.creates),
          static_cast<int>(s.reallocs));
  zt_info("%d deletes, %d flushes, %d data/type reqs (%d errors)", static_cast<int>(s.deletes),
          static_cast<int>(s.flushes), static_cast<int>(s.requests), static_cast<int>(s.request_errors));
  if (s.requests && s.request_seconds > 0)
    zt_info("%g seconds for reqs (%g ms each)", s.request_seconds, 1000 * s.request_seconds / s.requests);
  if (s.server_ops) {
    zt_info("%g seconds in server, %d server ops (%g ms each)", s.server_seconds, static_cast<int>(s.server_ops),
            1000 * s.server_seconds / s.server_ops);
    zt_info("%g Kbytes received, %d requests (%g bytes/request) ", s.kbytes_received,
            static_cast<int>(s.receive_requests),
            s.receive_requests ? 1024 * s.kbytes_received / s.receive_requests : 0.0);
  }
  if (s.send_requests) {
    // A rate is printed only above 20000 Kbytes and 2 seconds; this also keeps the division away
    // from a time of zero.
    if (s.kbytes_sent > 20000 && s.send_seconds > 2)
      zt_info("%g Kbytes data sent, %d reqs in %g seconds (%g Kb/s)", s.kbytes_sent, static_cast<int>(s.send_requests),
              s.send_seconds, s.kbytes_sent / s.send_seconds);
    else
      zt_info("%g Kbytes data sent, %d reqs in %g seconds", s.kbytes_sent, static_cast<int>(s.send_requests),
              s.send_seconds);
  }
  print_swap_statistics();
  if (msg_my_host() == 0) db_net_request_statistics();
}

void db_statistics_by_kind() {
  ModuleScope scope(MOD_DB);
  struct Tables {
    KindTotals modules[MOD_COUNT];
    KindTotals types[SCENE_TYPE_COUNT];
  };
  auto* tables = static_cast<Tables*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(Tables)));
  db_for_each_entry(
      [](Tag tag, DbEntry* entry, void* data) {
        auto* t = static_cast<Tables*>(data);
        // Each item is booked twice, under its creator module and under its type. The remainder
        // keeps an odd module number inside the table.
        for (KindTotals* k : {&t->modules[entry->creator_module % MOD_COUNT], &t->types[entry->type]}) {
          if (db_is_job_tag(tag))
            k->job_size += static_cast<std::uint64_t>(entry->size), ++k->jobs;
          else
            k->other_size += static_cast<std::uint64_t>(entry->size), ++k->others;
        }
      },
      tables);
  KindTotals total{};
  zt_info("database elements by module:");
  zt_info(" jobs size    #jobs       size #nonjobs   module");
  for (int m = 0; m < MOD_COUNT; ++m) {
    const KindTotals& k = tables->modules[m];
    if (k.jobs || k.others)
      zt_info("%10lu %8d %10lu %8d   %s", static_cast<unsigned long>(k.job_size), k.jobs,
              static_cast<unsigned long>(k.other_size), k.others, lib_module_tag(m));
  }
  zt_info(" ");
  zt_info("database elements by type:");
  zt_info(" jobs size    #jobs       size #nonjobs     type");
  for (int t = 0; t < SCENE_TYPE_COUNT; ++t) {
    const KindTotals& k = tables->types[t];
    if (!k.jobs && !k.others) continue;
    zt_info("%10lu %8d %10lu %8d    %2d %s", static_cast<unsigned long>(k.job_size), k.jobs,
            static_cast<unsigned long>(k.other_size), k.others, t, zt_scene_type_name(t));
    // The grand total is summed over the types only; adding the modules as well would count each
    // item twice.
    total.job_size += k.job_size, total.jobs += k.jobs, total.other_size += k.other_size, total.others += k.others;
  }
  zt_info(" ");
  zt_info("%10lu %8d %10lu %8d    total", static_cast<unsigned long>(total.job_size), total.jobs,
          static_cast<unsigned long>(total.other_size), total.others);
  zt_mem_int_release(__FILE__, __LINE__, tables);
}
