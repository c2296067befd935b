// The database's network part: items of another host are fetched from it
// over the message layer's connection, flushes are broadcast to the hosts
// that hold copies, and the master asks the other hosts for their
// statistics. Every message is a kind-0 message to module DB.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "os/time.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"
#include "scene/dbutil.h"

namespace {
constexpr int kPendingFetches = 64;
constexpr int kChunk = kMsgMaxPayload - static_cast<int>(sizeof(DbNetMessage));
constexpr int kFlushTags = kChunk / 4;
constexpr int kFetchTimeoutSeconds = 30;

// Fetches waiting for their reply, by id (slot + 1).
struct PendingFetch {
  bool in_use;
  bool filled;
  DbNetMessage reply;
  std::uint8_t data[kMsgMaxPayload];
};
std::mutex fetch_mutex;
PendingFetch pending[kPendingFetches];

double seconds_since(std::int64_t start) {
  return static_cast<double>(os_monotonic_count() - start) / static_cast<double>(os_monotonic_frequency());
}

int own_thread() {
  const ThreadState* ts = trans_thread_state();
  return ts != nullptr ? ts->thread_number : 0;
}

int send(int host, const DbNetMessage& m, const void* data, int length) {
  std::uint8_t buffer[kMsgMaxPayload];
  std::memcpy(buffer, &m, sizeof m);
  if (length > 0) std::memcpy(buffer + sizeof m, data, static_cast<std::size_t>(length));
  return msg_send_to_module(host, MOD_DB, buffer, static_cast<int>(sizeof m) + length);
}

int take_slot() {
  std::lock_guard<std::mutex> hold(fetch_mutex);
  for (int i = 0; i < kPendingFetches; ++i)
    if (!pending[i].in_use) {
      pending[i].in_use = true;
      pending[i].filled = false;
      return i;
    }
  return -1;
}

// Waits for the reply of fetch `slot`, at most kFetchTimeoutSeconds. Out:
// `reply`, `data`. Result: false when none came (the slot stays taken by a
// late reply only until it is dropped).
bool wait_reply(int slot, DbNetMessage* reply, std::uint8_t* data) {
  unsigned backoff = kMsgBackoffStart;
  const std::int64_t give_up = os_monotonic_count() + kFetchTimeoutSeconds * os_monotonic_frequency();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(fetch_mutex);
      if (pending[slot].filled) {
        *reply = pending[slot].reply;
        std::memcpy(data, pending[slot].data, static_cast<std::size_t>(reply->count));
        pending[slot].in_use = false;
        return true;
      }
      if (os_monotonic_count() > give_up) {
        pending[slot].in_use = false;
        return false;
      }
    }
    msg_backoff_sleep(&backoff);
  }
}

// One chunk of `tag` from `host` from `offset` on. Out: `reply` (type and
// total size), the bytes into `data`. Result: false when the host gave none.
bool fetch_chunk(int host, Tag tag, int offset, DbNetMessage* reply, std::uint8_t* data) {
  const int slot = take_slot();
  if (slot < 0) return false;
  DbNetMessage m{};
  m.reply_id = slot + 1;
  m.sender_host = msg_my_host();
  m.sender_thread = own_thread();
  m.op = DB_NET_FETCH;
  m.tag = static_cast<std::int32_t>(tag);
  m.offset = offset;
  if (send(host, m, nullptr, 0) == 0) {
    std::lock_guard<std::mutex> hold(fetch_mutex);
    pending[slot].in_use = false;
    return false;
  }
  return wait_reply(slot, reply, data) && reply->result == 1;
}

// The server's side of a fetch: a chunk of an item of this host.
void serve_fetch(const DbNetMessage& m) {
  const std::int64_t start = os_monotonic_count();
  DbNetMessage reply = m;
  reply.op = DB_NET_FETCH_REPLY;
  reply.sender_host = msg_my_host();
  reply.result = 0;
  reply.count = 0;
  const Tag tag = static_cast<Tag>(m.tag);
  DbEntry* entry = tag != 0 && db_tag_host(tag) == msg_my_host() ? db_entry_address(tag) : nullptr;
  // Only data that is there is served: the network thread runs no job.
  const bool present = entry != nullptr && entry->data != nullptr &&
                       (entry->state == DB_PRESENT || entry->state == DB_EXTERNAL);
  if (present && m.offset >= 0 && m.offset <= entry->size) {
    reply.result = 1;
    reply.type = entry->type;
    reply.size = entry->size;
    reply.count = std::min(kChunk, entry->size - m.offset);
    entry->shared = 1;  // its flushes now go to the other hosts
  }
  const auto* bytes = present ? static_cast<const std::uint8_t*>(entry->data) + m.offset : nullptr;
  send(m.sender_host, reply, bytes, reply.count);
  db_count_served(seconds_since(start), static_cast<int>(sizeof m));
}

// A chunk of an item another host sends: the first makes the block (the
// item being filled), the last makes it present.
void store_chunk(const DbNetMessage& m, const std::uint8_t* data) {
  const Tag tag = static_cast<Tag>(m.tag);
  if (tag == 0 || m.size < 0 || m.offset < 0 || m.offset + m.count > m.size) {
    zt_nerror(54, "database store of %d bytes at %d for %#x dropped", m.count, m.offset, tag);
    return;
  }
  DbEntry* entry = db_get_entry(tag);
  zt_lock(entry->lock);
  if (m.offset == 0) {
    if (entry->state == DB_PRESENT || entry->state == DB_FILLING) zt_mem_int_release(__FILE__, __LINE__, entry->data);
    entry->data = zt_mem_int_allocate(__FILE__, __LINE__, m.size > 0 ? m.size : 1);
    entry->size = m.size;
    entry->type = static_cast<std::uint8_t>(m.type);
    entry->state = DB_FILLING;
  }
  if (entry->state == DB_FILLING && entry->data != nullptr && m.size == entry->size) {
    std::memcpy(static_cast<std::uint8_t*>(entry->data) + m.offset, data, static_cast<std::size_t>(m.count));
    if (m.offset + m.count == m.size) entry->state = DB_PRESENT;
  }
  zt_unlock(entry->lock);
}

// The hosts that may hold copies of this host's items: a master's connected
// slaves, a slave's master.
bool holds_copies(int host) {
  if (host == msg_my_host()) return false;
  return msg_is_slave() ? host == 0 : msg_host_connected(host) != 0;
}

void store_reply(const DbNetMessage& m, const std::uint8_t* data) {
  std::lock_guard<std::mutex> hold(fetch_mutex);
  const int id = m.reply_id;
  if (id < 1 || id > kPendingFetches || !pending[id - 1].in_use || pending[id - 1].filled) {
    zt_nerror(54, "database reply for no pending request dropped");
    return;
  }
  pending[id - 1].reply = m;
  std::memcpy(pending[id - 1].data, data, static_cast<std::size_t>(m.count));
  pending[id - 1].filled = true;
}

// Another host changed items this host holds copies of: the copies go, and
// the next access fetches them again.
void drop_copies(const DbNetMessage& m, const std::uint8_t* data) {
  for (int i = 0; i < m.count; ++i) {
    Tag tag;
    std::memcpy(&tag, data + 4 * i, 4);
    if (tag == 0 || db_tag_host(tag) == msg_my_host()) continue;
    DbEntry* entry = db_entry_address(tag);
    if (entry == nullptr || entry->state == DB_FREE) continue;
    zt_lock(entry->lock);
    db_drop_data(tag, 0);
    zt_unlock(entry->lock);
  }
}
}  // namespace

int db_net_receive(int kind, void* payload, int length, int swap) {
  if (kind != 0 || payload == nullptr || length < static_cast<int>(sizeof(DbNetMessage))) return 0;
  ModuleScope scope(MOD_DB);
  DbNetMessage m;
  std::memcpy(&m, payload, sizeof m);
  if (swap) lib_swap32_array(&m, static_cast<int>(sizeof m / 4));
  auto* data = static_cast<std::uint8_t*>(payload) + sizeof m;
  const int data_length = length - static_cast<int>(sizeof m);
  const int unit = m.op == DB_NET_FLUSH ? 4 : 1;
  if (m.count < 0 || m.count * unit > data_length) {
    zt_nerror(54, "database message of %d bytes announcing %d entries dropped", length, m.count);
    return 0;
  }
  switch (m.op) {
    case DB_NET_FETCH: serve_fetch(m); return 1;
    case DB_NET_FETCH_REPLY: store_reply(m, data); return 1;
    case DB_NET_STORE: store_chunk(m, data); return 1;
    case DB_NET_FLUSH:
      if (swap) lib_swap32_array(data, m.count);
      drop_copies(m, data);
      return 1;
    case DB_NET_STATISTICS: db_statistics(); return 1;
    default:
      zt_nerror(54, "database message %d from host %d not served", m.op, m.sender_host);
      return 0;
  }
}

void* db_net_fetch(int host, Tag tag, int* type, int* size) {
  ModuleScope scope(MOD_DB);
  const std::int64_t start = os_monotonic_count();
  std::uint8_t chunk[kMsgMaxPayload];
  DbNetMessage reply{};
  if (!fetch_chunk(host, tag, 0, &reply, chunk)) return nullptr;
  *type = reply.type;
  *size = reply.size;
  auto* block = static_cast<std::uint8_t*>(zt_mem_int_allocate(__FILE__, __LINE__, reply.size > 0 ? reply.size : 1));
  int have = reply.count;
  int requests = 1;
  std::memcpy(block, chunk, static_cast<std::size_t>(have));
  while (have < *size) {
    if (!fetch_chunk(host, tag, have, &reply, chunk) || reply.count <= 0 || have + reply.count > *size) {
      zt_mem_int_release(__FILE__, __LINE__, block);
      return nullptr;
    }
    std::memcpy(block + have, chunk, static_cast<std::size_t>(reply.count));
    have += reply.count;
    ++requests;
  }
  db_count_fetched(seconds_since(start), have, requests);
  return block;
}

void db_net_announce(Tag tag, int host) {
  const DbEntry* entry = db_entry_address(tag);
  if (entry == nullptr || entry->data == nullptr) return;
  DbNetMessage m{};
  m.sender_host = msg_my_host();
  m.op = DB_NET_STORE;
  m.tag = static_cast<std::int32_t>(tag);
  m.type = entry->type;
  m.size = entry->size;
  const auto* bytes = static_cast<const std::uint8_t*>(entry->data);
  do {
    m.count = std::min(kChunk, entry->size - m.offset);
    if (send(host, m, bytes + m.offset, m.count) == 0) return;
    m.offset += m.count;
  } while (m.offset < entry->size);
}

void db_net_broadcast_flush(const Tag* tags, int count) {
  DbNetMessage m{};
  m.sender_host = msg_my_host();
  m.op = DB_NET_FLUSH;
  for (int first = 0; first < count; first += kFlushTags) {
    m.count = std::min(kFlushTags, count - first);
    for (int host = 0; host < kMsgHostCount; ++host)
      if (holds_copies(host)) send(host, m, tags + first, 4 * m.count);
  }
}

void db_net_request_statistics() {
  DbNetMessage m{};
  m.sender_host = msg_my_host();
  m.op = DB_NET_STATISTICS;
  for (int host = 1; host < kMsgHostCount; ++host)
    if (holds_copies(host)) send(host, m, nullptr, 0);
}
