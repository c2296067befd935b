// Virtual-memory page area, variable-size pools on its pages, and the
// records of memory-mapped files (module MEM).
#include "runtime/memvm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "os/vm.h"
#include "runtime/libtree.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/msg.h"
#include "runtime/poison.h"
#include "runtime/threadstate.h"

namespace {
// Clearing the low 13 bits turns an address inside a page into the page's start, so 0x12345
// becomes 0x12000. This holds only while pages start on 8192-byte boundaries.
constexpr std::uintptr_t kPageMask = ~static_cast<std::uintptr_t>(kMemPageSize - 1);
constexpr int kClassCount = static_cast<int>(kMemVarPoolLargest / 8);

// Kept on the heap, apart from the pages it describes. free_count covers pages on the free list as
// well as pages never handed out, so it equals page_count exactly when no page is in use.
struct VmRegion {
  VmRegion* prev;
  VmRegion* next;
  char* base;
  std::size_t size;
  char* first_page;
  std::uint8_t page_count;
  std::uint8_t free_count;
  // 1 when base came from os_vm_map. region_release uses it to choose how to give the memory back
  // and whether to reverse the booking.
  std::uint8_t from_vm;
};

/// The first 24 bytes of every page of the area.
struct VmPage {
  VmRegion* region;
  VmPage* prev;
  VmPage* next;
};

// Guarded by lock. Pages come from two sources: the free list, tried first, then the untouched
// tail of the newest region. A new region is made only when both are empty, so older regions have
// no untouched pages.
struct VmArea {
  LockHandle lock;
  VmRegion* regions;       ///< newest first
  VmPage* free_head;
  VmPage* free_tail;
  int free_count;
  char* next_never_used;   ///< in the newest region
  int never_used_left;
};
VmArea area;

/// Header of a page of a MemVarPool.
struct VarPage {
  // region must stay first, as in VmPage: mem_vm_page_give reads it through a VmPage pointer while
  // the pool's header is still in the page.
  VmRegion* region;
  VarPage* prev;
  VarPage* next;
  std::uint16_t block_size;
  std::uint16_t class_index;
  std::uint16_t in_use;
  std::uint16_t never_used_left;
  char* next_never_used;
  void* free_list;
  // Tells which list holds the page: the pool's full list when 1, else the list of its size class.
  std::uint8_t in_full;
};
static_assert(sizeof(VarPage) <= kMemVarPageHeader);

struct PageList {
  VarPage* head;
  VarPage* tail;
  int count;
};

// Headers of pool pages and of free pages are poisoned while nobody works on them.
using VarHeaders = PageHeaders<kMemVarPageHeader>;
using VmHeaders = PageHeaders<sizeof(VmPage)>;

// The caller must have opened the header of `page`. The neighbours lie poisoned, so each is opened
// here before its link is changed.
void list_unlink(VarHeaders& h, PageList& list, VarPage* page) {
  if (page->prev) h.open(page->prev)->next = page->next;
  else list.head = page->next;
  if (page->next) h.open(page->next)->prev = page->prev;
  else list.tail = page->prev;
  page->prev = page->next = nullptr;
  --list.count;
}

void list_push_front(VarHeaders& h, PageList& list, VarPage* page) {
  page->prev = nullptr;
  page->next = list.head;
  if (list.head) h.open(list.head)->prev = page;
  else list.tail = page;
  list.head = page;
  ++list.count;
}

void list_push_back(VarHeaders& h, PageList& list, VarPage* page) {
  page->next = nullptr;
  page->prev = list.tail;
  if (list.tail) h.open(list.tail)->next = page;
  else list.head = page;
  list.tail = page;
  ++list.count;
}

// ---- the page area (under its lock)

void free_list_unlink(VmHeaders& h, VmPage* page) {
  // The links of `page` itself stay stale. mem_vm_page_take clears them afterwards, and
  // region_release drops the whole page.
  h.open(page);
  if (page->prev) h.open(page->prev)->next = page->next;
  else area.free_head = page->next;
  if (page->next) h.open(page->next)->prev = page->prev;
  else area.free_tail = page->prev;
  --area.free_count;
}

// 256 KB from the system, else from the heap, else after a shortage step.
VmRegion* region_create() {
  char* base = nullptr;
  bool from_vm = false;
  // Each round tries the system first and the heap second, and mem_shortage runs only when both
  // refuse. The warning comes in the first round alone, so a long shortage does not repeat it.
  for (int attempt = 1; base == nullptr; ++attempt) {
    base = static_cast<char*>(os_vm_map(kMemVmRegionSize));
    if (base != nullptr) {
      from_vm = true;
      mem_book_heap(0, kMemVmRegionSize);
      mem_book_module(MOD_MEM, 0, kMemVmRegionSize);
      break;
    }
    if (attempt == 1) zt_nwarning(15, "can't VirtualAlloc %d bytes: %s", static_cast<int>(kMemVmRegionSize), zt_strerror());
    base = static_cast<char*>(mem_heap_allocate(__FILE__, __LINE__, MOD_MEM, kMemVmRegionSize, 1));
    if (base == nullptr) mem_shortage(__FILE__, __LINE__, kMemVmRegionSize, attempt);
  }
  RT_POISON(base, kMemVmRegionSize);
  auto* region = static_cast<VmRegion*>(mem_heap_allocate_retrying(__FILE__, __LINE__, MOD_MEM, sizeof(VmRegion)));
  // A base off a page boundary costs one page. With base 0x10010 the first page is 0x12000, and 31
  // pages end at 0x50000, inside the region's end at 0x50010; a 32nd would run past it.
  auto aligned = (reinterpret_cast<std::uintptr_t>(base) + kMemPageSize - 1) & kPageMask;
  region->base = base;
  region->size = kMemVmRegionSize;
  region->first_page = reinterpret_cast<char*>(aligned);
  region->page_count = static_cast<std::uint8_t>(region->first_page == base ? 32 : 31);
  region->free_count = region->page_count;
  region->from_vm = from_vm ? 1 : 0;
  return region;
}

void region_release(VmRegion* region) {
  // Pages at or beyond next_never_used were never on the free list and have no valid links, so the
  // loop below must stop there. Only the newest region can have such pages.
  bool never_used_source = area.regions == region && area.never_used_left > 0;
  for (int i = 0; i < region->page_count; ++i) {
    char* page = region->first_page + static_cast<std::size_t>(i) * kMemPageSize;
    if (never_used_source && page >= area.next_never_used) break;
    VmHeaders h;
    free_list_unlink(h, reinterpret_cast<VmPage*>(page));
  }
  // Comes after the loop because each closing VmHeaders poisons headers again. The memory has to
  // leave fully accessible.
  RT_UNPOISON(region->base, region->size);
  if (area.regions == region) {
    area.never_used_left = 0;
    area.next_never_used = nullptr;
  }
  if (region->from_vm) {
    // If the system refuses, the booking stays as it was and a warning is given. The region record
    // is dropped either way.
    if (os_vm_unmap(region->base, region->size)) {
      mem_book_heap(region->size, 0);
      mem_book_module(MOD_MEM, region->size, 0);
    } else {
      zt_nwarning(17, "VirtualFree failed: %s", zt_strerror());
    }
  } else {
    mem_heap_release(__FILE__, __LINE__, region->base);
  }
  if (region->prev) region->prev->next = region->next;
  else area.regions = region->next;
  if (region->next) region->next->prev = region->prev;
  mem_heap_release(__FILE__, __LINE__, region);
}

// Sizes 0 to 8 give 8, 9 gives 16 and 2456 stays 2456. Eight bytes is also the least that can hold
// the free-list link of a released block.
std::size_t rounded_size(std::size_t size) { return size <= 8 ? 8 : (size + 7) / 8 * 8; }

VarPage* var_page_of(const void* block) {
  return reinterpret_cast<VarPage*>(reinterpret_cast<std::uintptr_t>(block) & kPageMask);
}

// ---- mapped blocks

struct MappedBlock {
  std::int32_t size;
  std::int32_t module;
  std::int32_t writable;
};

LockHandle mmap_lock;
LibTree* mmap_tree;
MemBlockPool* mmap_records;

// Stores one key and moves the caller's cursor on, so the array must have room for every entry of
// the tree.
int collect_address(const void* key, void*, void* data) {
  auto** cursor = static_cast<void***>(data);
  *(*cursor)++ = const_cast<void*>(key);
  return 1;
}

// Unmaps one recorded block and forgets it. Result: 1 when the system unmapped it.
int unmap_recorded(void* address, MappedBlock* record) {
  // Size and module are copied out first because the record goes back to its pool before the
  // booking below. The caller holds mmap_lock, which also guards the record pool, so the lock-free
  // release is enough.
  auto size = static_cast<std::size_t>(record->size);
  int module = record->module;
  int unmapped = os_unmap_file(address, size);
  lib_tree_remove(mmap_tree, address);
  mem_blkfrelease(mmap_records, record);
  if (unmapped) {
    mem_book_heap(size, 0);
    mem_book_module(module, size, 0);
  }
  return unmapped;
}
}  // namespace

struct MemVarPool {
  std::int32_t largest;
  std::int32_t class_count;
  std::int32_t module;
  const char* file;
  int line;
  // Pages without a free block wait here. Each page in `classes` therefore has at least one block
  // to give, and allocation never has to search past the head.
  PageList full;
  LockHandle lock;
  PageList classes[kClassCount];
};

void mem_vm_init() {
  ModuleScope scope(MOD_MEM);
  area = VmArea{};
  zt_init_lock(&area.lock);
}

void mem_vm_exit() {
  ModuleScope scope(MOD_MEM);
  if (area.lock == nullptr) return;
  // region_release moves area.regions on to the next record, which is what ends the loop.
  zt_lock(area.lock);
  while (area.regions != nullptr) region_release(area.regions);
  zt_unlock(area.lock);
  zt_delete_lock(&area.lock);
}

void* mem_vm_page_take() {
  ModuleScope scope(MOD_MEM);
  zt_lock(area.lock);
  VmPage* page = area.free_head;
  if (page != nullptr) {
    {
      // The inner scope closes the headers before the page is unpoisoned; in the other order the
      // closing would poison this page's header again.
      VmHeaders h;
      free_list_unlink(h, page);
    }
    RT_UNPOISON(page, kMemPageSize);
    // The header is left out so that the region pointer written at the page's first use survives.
    std::memset(reinterpret_cast<char*>(page) + sizeof(VmPage), 0, kMemPageSize - sizeof(VmPage));
    page->prev = page->next = nullptr;
  } else {
    // Untouched pages are taken in address order. The region is linked in before its page is used
    // because the code below takes the owner from area.regions.
    if (area.never_used_left == 0) {
      VmRegion* region = region_create();
      region->next = area.regions;
      if (area.regions) area.regions->prev = region;
      area.regions = region;
      area.next_never_used = region->first_page;
      area.never_used_left = region->page_count;
    }
    page = reinterpret_cast<VmPage*>(area.next_never_used);
    area.next_never_used += kMemPageSize;
    --area.never_used_left;
    RT_UNPOISON(page, kMemPageSize);
    page->region = area.regions;
  }
  // Counts down for both sources, since untouched pages were included in free_count from the
  // start.
  --page->region->free_count;
  zt_unlock(area.lock);
  return page;
}

void mem_vm_page_give(void* page_address) {
  ModuleScope scope(MOD_MEM);
  auto* page = static_cast<VmPage*>(page_address);
  zt_lock(area.lock);
  RT_UNPOISON(page, sizeof(VmPage));
  RT_POISON(reinterpret_cast<char*>(page) + sizeof(VmPage), kMemPageSize - sizeof(VmPage));
  // Read before the page joins the free list, because region_release may unmap the page together
  // with its region.
  VmRegion* region = page->region;
  {
    VmHeaders h;
    h.open(page);
    page->prev = nullptr;
    page->next = area.free_head;
    if (area.free_head) h.open(area.free_head)->prev = page;
    else area.free_tail = page;
    area.free_head = page;
    ++area.free_count;
  }
  // The page must already be on the free list, as region_release unlinks every page the region has
  // handed out. The header scope is closed by now, so nothing touches the page after it is gone.
  if (++region->free_count == region->page_count) region_release(region);
  zt_unlock(area.lock);
}

int mem_vm_region_count() {
  zt_lock(area.lock);
  int count = 0;
  for (VmRegion* r = area.regions; r != nullptr; r = r->next) ++count;
  zt_unlock(area.lock);
  return count;
}

MemVarPool* zt_mem_int_vblkcreate(const char* file, int line, const int* parameters) {
  ModuleScope scope(MOD_MEM);
  int largest = parameters != nullptr ? parameters[1] : 0;
  if (largest <= 0 || largest > static_cast<int>(kMemVarPoolLargest)) largest = static_cast<int>(kMemVarPoolLargest);
  // A largest size of 100 becomes 104, which gives 13 classes. Requests of 101 to 104 bytes are
  // then accepted too.
  largest = (largest + 7) / 8 * 8;
  auto* pool = static_cast<MemVarPool*>(
      mem_heap_allocate_retrying(file, line, lib_caller_module(), sizeof(MemVarPool)));
  pool->largest = largest;
  pool->class_count = largest / 8;
  // The pool remembers the module that asked for it, not MOD_MEM, which the scope above has made
  // current.
  pool->module = lib_caller_module();
  pool->file = file;
  pool->line = line;
  zt_init_lock(&pool->lock);
  return pool;
}

void* zt_mem_vblkallocate(MemVarPool* pool, std::size_t size) {
  ModuleScope scope(MOD_MEM);
  if (size > static_cast<std::size_t>(pool->largest)) return nullptr;
  std::size_t block_size = rounded_size(size);
  // Class i serves blocks of 8 * (i + 1) bytes: a request for 9 bytes rounds to 16 and uses class
  // 1, and 2456 uses class 306, the last one.
  int index = static_cast<int>(block_size / 8) - 1;
  zt_lock(pool->lock);
  void* block;
  {
    VarHeaders h;  // closed before the unlock: only the lock's holder touches headers
    PageList& list = pool->classes[index];
    VarPage* page = h.open(list.head);
    if (page == nullptr) {
      // Takes the area's lock while the pool's lock is held. Release and clear use the same order,
      // pool before area, and it must not be reversed. in_use, free_list and in_full are not set
      // here, so they rely on the page arriving zeroed behind its first 24 bytes.
      page = h.open(static_cast<VarPage*>(mem_vm_page_take()));
      page->block_size = static_cast<std::uint16_t>(block_size);
      page->class_index = static_cast<std::uint16_t>(index);
      // Blocks of 2456 bytes fit 3 times into the 8136 bytes behind the header, and blocks of 8
      // bytes 1017 times.
      page->never_used_left = static_cast<std::uint16_t>((kMemPageSize - kMemVarPageHeader) / block_size);
      page->next_never_used = reinterpret_cast<char*>(page) + kMemVarPageHeader;
      RT_POISON(page->next_never_used, kMemPageSize - kMemVarPageHeader);
      list_push_front(h, list, page);
    }
    block = page->free_list;
    // The block released last is reused first. Its first word is the link to the next free block,
    // so it must be unpoisoned before that word is read.
    if (block != nullptr) {
      RT_UNPOISON(block, block_size);
      page->free_list = *static_cast<void**>(block);
    } else {
      block = page->next_never_used;
      page->next_never_used += block_size;
      --page->never_used_left;
      RT_UNPOISON(block, block_size);
    }
    ++page->in_use;
    // Once its last block is taken the page leaves the class list, which keeps the head of that
    // list usable for the next call.
    if (page->free_list == nullptr && page->never_used_left == 0) {
      list_unlink(h, list, page);
      list_push_front(h, pool->full, page);
      page->in_full = 1;
    }
  }
  zt_unlock(pool->lock);
  // Done outside the lock, since the block already belongs to this caller alone. It also wipes the
  // old free-list link.
  std::memset(block, 0, block_size);
  return block;
}

void zt_mem_vblkrelease(MemVarPool* pool, void* block) {
  if (block == nullptr) return;
  ModuleScope scope(MOD_MEM);
  zt_lock(pool->lock);
  VarPage* page = var_page_of(block);
  bool give_back = false;
  {
    VarHeaders h;  // closed before the page may leave with its region
    h.open(page);
    *static_cast<void**>(block) = page->free_list;
    // Poisoned only after the link has been written into the block.
    RT_POISON(block, page->block_size);
    page->free_list = block;
    --page->in_use;
    bool was_full = page->in_full != 0;
    if (was_full) {
      list_unlink(h, pool->full, page);
      page->in_full = 0;
    }
    PageList& list = pool->classes[page->class_index];
    // An empty page goes back to the area at once, so a pool holds no idle pages. A page that was
    // full has already left its list above.
    if (page->in_use == 0) {
      if (!was_full) list_unlink(h, list, page);
      give_back = true;
    } else if (was_full) {
      // Joins at the back, so the pages in front fill up first and this one has a chance to become
      // empty.
      list_push_back(h, list, page);
    }
  }
  if (give_back) mem_vm_page_give(page);
  zt_unlock(pool->lock);
}

void* zt_mem_vblkreallocate(MemVarPool* pool, void* block, std::size_t size) {
  ModuleScope scope(MOD_MEM);
  if (block == nullptr) return zt_mem_vblkallocate(pool, size);
  // Checked before anything is allocated, so the call below cannot return null for size and the
  // old block stays valid.
  if (size > static_cast<std::size_t>(pool->largest)) return nullptr;
  std::size_t old_size = zt_mem_vblkgetsize(pool, block);
  // A 24-byte block serves 17 to 24 bytes without moving; a request for 16 moves to a smaller
  // block. The bytes kept in place are not cleared.
  if (rounded_size(size) == old_size) return block;
  void* fresh = zt_mem_vblkallocate(pool, size);
  // old_size is the rounded size, not the one once asked for: growing a 20-byte request to 100
  // copies 24 bytes.
  std::memcpy(fresh, block, std::min(old_size, size));
  zt_mem_vblkrelease(pool, block);
  return fresh;
}

std::size_t zt_mem_vblkgetsize(MemVarPool* pool, const void* block) {
  zt_lock(pool->lock);
  std::size_t size;
  {
    VarHeaders h;
    size = h.open(var_page_of(block))->block_size;
  }
  zt_unlock(pool->lock);
  return size;
}

void zt_mem_vblkclear(MemVarPool* pool) {
  ModuleScope scope(MOD_MEM);
  zt_lock(pool->lock);
  auto give_all = [](PageList& list) {
    while (list.head != nullptr) {
      VarPage* page = list.head;
      {
        // Unlinking moves list.head on, which drives the loop. The header is closed before the
        // page leaves, because the page may go away with its region.
        VarHeaders h;
        list_unlink(h, list, h.open(page));
      }
      mem_vm_page_give(page);
    }
  };
  give_all(pool->full);
  for (int i = 0; i < pool->class_count; ++i) give_all(pool->classes[i]);
  zt_unlock(pool->lock);
}

void zt_mem_int_vblkdelete(const char* file, int line, MemVarPool* pool) {
  ModuleScope scope(MOD_MEM);
  // Pages go back first, because clearing still needs the pool's lock and lists.
  zt_mem_vblkclear(pool);
  zt_delete_lock(&pool->lock);
  mem_heap_release(file, line, pool);
}

void mem_mmap_init() {
  ModuleScope scope(MOD_MEM);
  zt_init_lock(&mmap_lock);
  mmap_tree = lib_tree_create_ptr(nullptr, LIBTREE_UNIQUE);
  mmap_records = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(MappedBlock));
}

void* mem_mmap_file(const char*, int, int fd, std::size_t size, int writable) {
  ModuleScope scope(MOD_MEM);
  // The record keeps the size in 32 signed bits, so anything larger is refused before the file is
  // mapped.
  if (!mem_active() || size > INT32_MAX) return nullptr;
  void* address = os_map_file(fd, size, writable);
  if (address == nullptr) return nullptr;
  int module = lib_caller_module();
  zt_lock(mmap_lock);
  // The variant without a lock is enough here, as mmap_lock serialises the use of the record pool.
  auto* record = static_cast<MappedBlock*>(zt_mem_blkfallocate(mmap_records));
  *record = {static_cast<std::int32_t>(size), module, writable ? 1 : 0};
  lib_tree_insert(mmap_tree, address, record);
  zt_unlock(mmap_lock);
  mem_book_heap(0, size);
  mem_book_module(module, 0, size);
  return address;
}

int mem_munmap_block(const char*, int, void* address) {
  ModuleScope scope(MOD_MEM);
  // A null handle means mem_mmap_init has not run, so there is no tree to search.
  if (mmap_lock == nullptr) return 0;
  zt_lock(mmap_lock);
  void* record = nullptr;
  if (!lib_tree_find(mmap_tree, address, &record)) {
    zt_unlock(mmap_lock);
    zt_debug("trying to unmap not mmaped block %p", address);
    return 0;
  }
  int unmapped = unmap_recorded(address, static_cast<MappedBlock*>(record));
  zt_unlock(mmap_lock);
  if (!unmapped) zt_nerror(17, "failed to munmap block %p: %s", address, zt_strerror());
  return unmapped;
}

void mem_mmap_exit() {
  ModuleScope scope(MOD_MEM);
  if (mmap_lock == nullptr) return;
  zt_lock(mmap_lock);
  std::uint32_t count = lib_tree_count(mmap_tree);
  if (count > 0) {
    zt_nwarning(13, "%i memory-mapped blocks are not unmapped, cleaning now", static_cast<int>(count));
    auto** addresses = static_cast<void**>(zt_mem_int_allocate(__FILE__, __LINE__, count * sizeof(void*)));
    void** cursor = addresses;
    // The addresses are copied out first because unmap_recorded removes entries from the tree,
    // which must not change while it is walked.
    lib_tree_walk(mmap_tree, collect_address, &cursor);
    bool failed = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      void* record = nullptr;
      // Every address came from the tree under the same lock, so the lookup finds its record.
      lib_tree_find(mmap_tree, addresses[i], &record);
      if (!unmap_recorded(addresses[i], static_cast<MappedBlock*>(record))) failed = true;
    }
    zt_mem_int_release(__FILE__, __LINE__, addresses);
    if (failed) zt_nerror(18, "failed to clean up memory mapped blocks: %s", zt_strerror());
  }
  zt_unlock(mmap_lock);
  // Blocks the system refused to unmap have lost their records as well, so nothing in the pool is
  // needed any more.
  zt_mem_blkdelete(mmap_records);
  mmap_records = nullptr;
  lib_tree_destroy(mmap_tree, 0);
  mmap_tree = nullptr;
  zt_delete_lock(&mmap_lock);
}
