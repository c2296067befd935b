// The scene database (module DB): items under 32-bit tags, their headers in
// lazily made pages, pins counted per thread, LRU stamps, jobs that make an
// item when its job tag is first accessed, split tags that give transactions
// their own copies, and the dump and statistics of the contents.
//
// One host only: a tag of another host is "not connected" (fatal), and the
// steps that would tell other hosts about a change do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/lock.h"

/// Handle of a database item: host in bits 25-31, page in bits 10-24, slot in
/// bits 0-9; bit 24 (the page's top bit) marks a job tag. 0 is no item.
using Tag = std::uint32_t;

inline constexpr int kDbHosts = 128;
inline constexpr int kDbPagesPerHost = 32768;
inline constexpr int kDbSlotsPerPage = 1024;
inline constexpr int kDbFirstJobPage = 16384;
inline constexpr Tag kDbJobFlag = 1u << 24;

inline int db_tag_host(Tag tag) { return static_cast<int>(tag >> 25); }
inline int db_tag_page(Tag tag) { return static_cast<int>((tag >> 10) & 0x7fff); }
inline int db_tag_slot(Tag tag) { return static_cast<int>(tag & 0x3ff); }
inline Tag db_make_tag(int host, int page, int slot) {
  return static_cast<Tag>(host) << 25 | static_cast<Tag>(page) << 10 | static_cast<Tag>(slot);
}

/// 1 for a job tag (bit 24), else 0.
int db_is_job_tag(Tag tag);

/// State of an item.
enum DbItemState : std::uint8_t {
  DB_FREE = 0,      ///< free slot, no item
  DB_PRESENT = 1,   ///< the database owns the data block
  DB_FILLING = 2,   ///< being filled; readers wait
  DB_EXTERNAL = 3,  ///< the data block belongs to the caller
  DB_PAGING = 4,    ///< treated like not present by a job-tag access
  DB_SWAPPED = 5,   ///< data on disk in a swap file
};

/// Change-flag bits of an entry.
enum DbChangeFlags : std::uint8_t {
  DB_CHANGED_PREPROCESS = 0x1,  ///< changed since the last scene preprocessing
  DB_CHANGED_ECHO = 0x2,        ///< changed since the last incremental scene echo
  DB_CHANGED_EDIT = 0x4,        ///< set with the others on every scene create and edit
};

/// Header of one item.
struct DbEntry {
  LockHandle lock;                    ///< made on the first lookup; held while filled or paged in
  void* data;                         ///< data block, null when there is none yet
  std::int32_t size;                  ///< bytes in the data block
  std::uint32_t lru_stamp;            ///< stamp of the last create, access or unpin
  std::uint32_t creation_stamp;       ///< stamp when the item was made
  std::int32_t creating_transaction;  ///< transaction of the creating thread (0 default)
  std::int32_t reference_count;       ///< references from other scene elements
  std::uint16_t pin_index;            ///< counter of the threads' pin arrays for this item
  std::uint8_t type;                  ///< SceneType
  std::uint8_t creator_module;        ///< ModuleId of the creator
  std::uint8_t state;                 ///< DbItemState
  std::uint8_t change_flags;          ///< DbChangeFlags
  std::uint8_t reserved;              ///< always 0
  std::uint8_t shared;                ///< 1 when other hosts hold copies
  std::uint8_t private_level;         ///< 0 public, 255 private, 1-254 session depth
};

/// A page of the directory.
struct DbPage {
  std::int32_t free_count;  ///< free slots (1024 when made)
  std::int32_t hint;        ///< slot last allocated or freed
  DbEntry entries[kDbSlotsPerPage];
};

/// Process-wide work statistics.
struct DbStatistics {
  std::int64_t tags;  ///< tags allocated
  std::int64_t creates;
  std::int64_t reallocs;
  std::int64_t deletes;
  std::int64_t flushes;
  std::int64_t requests;  ///< data and type requests
  std::int64_t request_errors;
  double request_seconds;
  std::int64_t server_ops;
  double server_seconds;
  double kbytes_received;
  std::int64_t receive_requests;
  double kbytes_sent;
  std::int64_t send_requests;
  double send_seconds;
};

// ---- Network part (module DB messages between hosts) ----

/// Operations of a database message.
enum DbNetOp : std::int32_t {
  DB_NET_FETCH = 1, DB_NET_FETCH_REPLY = 2, DB_NET_FLUSH = 3, DB_NET_STORE = 4, DB_NET_STATISTICS = 6
};

/// The 44-byte head of a database message; a fetch reply or a store is
/// followed by `count` bytes of the item from `offset`, a flush by `count` tags.
struct DbNetMessage {
  std::int32_t reply_id;       ///< the requester's pending fetch, returned unchanged
  std::int32_t sender_host;
  std::int32_t sender_thread;
  std::int32_t tag;
  std::int32_t op;             ///< DbNetOp
  std::int32_t type;           ///< reply: the item's type
  std::int32_t size;           ///< reply: the item's whole size
  std::int32_t offset;         ///< first byte asked for / carried
  std::int32_t count;          ///< bytes or tags that follow
  std::int32_t result;         ///< reply: 1 served, 0 the host has no data for the tag
  std::int32_t reserved;
};
static_assert(sizeof(DbNetMessage) == 44);

/// DB's network-message handler: serves fetches, stores their replies, drops
/// flushed copies and prints the statistics when asked. Result: 1 when used.
int db_net_receive(int kind, void* payload, int length, int swap);

/// Fetches the item of `tag` from `host`, chunk by chunk. Out: `type`,
/// `size`. Result: a new engine block with the data, or null when the host
/// has none or did not answer within 30 s.
void* db_net_fetch(int host, Tag tag, int* type, int* size);

/// Sends the data of `tag`'s item to `host` chunk by chunk; that host stores
/// it as the item (being filled until the last chunk is there).
void db_net_announce(Tag tag, int host);

/// Tells the hosts holding copies that the items of `tags` changed.
void db_net_broadcast_flush(const Tag* tags, int count);

/// The master asks every other host for its statistics.
void db_net_request_statistics();

/// Network figures. Served: one request of `request_bytes` answered in
/// `seconds` (server operations, kilobytes and requests received).
/// Fetched: `bytes` of an item moved here by `requests` requests in
/// `seconds` (kilobytes of data, requests and time sent).
void db_count_served(double seconds, int request_bytes);
void db_count_fetched(double seconds, int bytes, int requests);

// ---- Public operations (module DB) ----

/// Makes an item of `type` with a zero-filled block of `size` bytes (0 taken
/// as 1) in the caller's host. Out: `tag`. Pin-counted types stay pinned once
/// (the creator unpins). Result: the data block.
void* zt_db_create(Tag* tag, int type, int size);

/// Pins (job tags, pin-counted types) and returns the item's data; a job tag
/// without data first has its job run. Result: the data, or null with error
/// 37 when the job failed. Unknown and deleted tags are fatal.
void* zt_db_access(Tag tag);

/// As zt_db_access. Out: `type` the item's type.
void* zt_db_access_type(int* type, Tag tag);

/// Takes back a pin of a job tag or pin-counted item (stamping it); nothing
/// for other items. Tag 0: error 12.
void zt_db_unpin(Tag tag);

/// The item's type, without pinning, paging in or running a job.
int zt_db_type(Tag tag);

/// Bytes in the item (accessed and unpinned again); 0 when its job failed.
int zt_db_size(Tag tag);

/// A new item of the same type and size with a copy of the data. Result: its
/// tag, 0 when the source's job failed.
Tag zt_db_copy(Tag tag);

/// Resizes the item to `size` bytes (0 taken as 1), keeping the contents up
/// to the smaller size, the rest zero. The item stays pinned from the access.
/// Result: the new data block, null when the item's job failed.
void* zt_db_realloc(Tag tag, int size);

/// Deletes the item; an item made in another transaction gets a deletion
/// record in its split list instead.
void zt_db_delete(Tag tag);

/// Flushes a shared item (and the deferred array); nothing for an unshared
/// one. Tag 0 flushes and empties the deferred array.
void zt_db_flush(Tag tag);

/// Queues a shared item for the next flush.
void zt_db_deferredflush(Tag tag);

/// Lists the items made by module `module` (0 all) as info lines.
void zt_db_dump(int module);

// ---- Operations for the other engine modules ----

DbEntry* db_access_entry(Tag tag);
DbEntry* db_pin_entry(Tag tag);
DbEntry* db_access_for_edit(Tag tag);
void db_set_type(Tag tag, int type);
void db_set_external(Tag tag, void* data, int size);
/// Makes a job tag without data for module `creator`. Out: `tag`. Result: 1.
int db_make_job_item(Tag* tag, int type, int creator);
/// Hands the source item's data and header to `destination`, freeing `source`.
void db_move_item(Tag destination, Tag source);
/// Takes the data block out of `entry` under its lock (the entry is left
/// without data). Result: the block or null.
void* db_take_entry_data(DbEntry* entry);
/// keep 0: frees the data (state 3 becomes 1 without freeing); result null.
/// Otherwise the entry unchanged.
DbEntry* db_drop_data(Tag tag, int keep);
DbEntry* db_set_privatelevel(Tag tag, int level);
int db_get_privatelevel(Tag tag);
void db_mark_changed(Tag tag);
void db_mark_shared(Tag tag);
/// The entry or null when its host directory or page does not exist.
DbEntry* db_entry_address(Tag tag);
/// The entry, making directory, page and lock as needed (asserts tag != 0).
DbEntry* db_get_entry(Tag tag);
/// The entry after the unknown-tag checks and split resolution.
DbEntry* db_lookup_entry(Tag tag, int fetch_mode);
/// The entry, or for a split tag the entry of the copy the caller sees.
DbEntry* db_entry_resolved(Tag tag);
/// Appends to (session 0: the transaction's, 1: the session's) tag list.
void db_trans_add_tag(Tag tag, int session);
void db_trans_remove_tag(Tag tag, int session);
/// Tags in the calling thread's transaction (session 0) or session list.
int db_trans_tag_count(int session);

/// 1 when items of `type` count pins.
int db_is_pin_counted(int type);

/// Start and end of the database (library start-up and shutdown).
void db_init();
void db_exit();
/// 1 between db_init and db_exit.
int db_active();

/// The process-wide split flag (off; only tests set it). Result: the previous value.
int db_set_split_flag(int on);

/// Current value of the stamp counter (the next stamp handed out).
std::uint32_t db_stamp_counter();
/// Hands out the next stamp, running the timewarp when the counter wraps.
std::uint32_t db_next_stamp();
/// Divides every live item's LRU stamp by 16 and restarts the counter at 2^28.
void db_timewarp();

/// Copy of the work statistics.
void db_statistics_snapshot(DbStatistics* out);
/// The work statistics as info lines.
void db_statistics();
/// The contents by module and by type as info lines.
void db_statistics_by_kind();

/// Calls `visit` for every live entry (host, page, slot order).
void db_for_each_entry(void (*visit)(Tag tag, DbEntry* entry, void* data), void* data);

// ---- Split tags ----

/// The tag of the item the calling transaction sees through split item
/// `split`, whose own tag is `tag`; `lock` holds the split item's lock.
Tag db_split_resolve(DbEntry* split, Tag tag, int lock);
/// Records the calling transaction's copy (or deletion) of `tag`. Result: the
/// entry of its copy, null for a deletion.
DbEntry* db_split(DbEntry* entry, Tag tag, int delete_flag);

/// A split-list record.
struct DbSplitRecord {
  Tag target;  ///< the item this transaction sees; 0 deleted
  std::int32_t session;
  std::int32_t transaction;
  std::int32_t time;  ///< 0 ends the list
};
static_assert(sizeof(DbSplitRecord) == 16);
inline constexpr int kDbSplitListStep = 512;

// ---- Internal to the DB module (shared by its source files) ----

/// The database lock and the swap lock.
LockHandle db_lock();
LockHandle db_swap_lock();
/// Frees the item's slot under the database lock.
void db_free_entry(Tag tag, DbEntry* entry);
/// Allocates a slot of `type` (job page when `job`). Out: `tag`.
DbEntry* db_alloc_entry(Tag* tag, int type, int job);
