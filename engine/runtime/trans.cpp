/*
 * Manages world, session and transaction records with their per-module areas, and holds the
 * process's option, capability, start-up and signal handling. Modules register area sizes and
 * callbacks first; trans_init then builds one static record per level, each the head of a linked
 * list. Host 0 sends record info with trans_send_info, and trans_receive_info on the other side
 * updates the matching record or appends a new one under trans_lock. At the end trans_free_areas
 * must run before trans_exit, which releases records without looking at their areas. The
 * capability strings are written under their own mutex.
 */
#include "runtime/trans.h"

#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kit/image.h"
#include "os/process.h"
#include "os/thread.h"
#include "os/time.h"
#include "runtime/libhooks.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "runtime/par.h"
#include "runtime/swap.h"

namespace {
// One module's area at one level. A size of 0 means the module has no area there, and make_areas
// skips it even if callbacks are set.
struct AreaRegistration {
  TransAreaFn create;
  TransAreaFn destroy;
  std::size_t size;
};

constexpr const char* kLevelWords[TRANS_LEVEL_COUNT] = {"world area", "session area", "transaction area"};
constexpr int kCapabilityLimit = 450;
constexpr int kWordLimit = 64;

AreaRegistration registry[TRANS_LEVEL_COUNT][MOD_COUNT];
TransRecord static_records[TRANS_LEVEL_COUNT];
LockHandle trans_lock;

std::mutex capability_mutex;
char own_capabilities[kCapabilityLimit];
char remote_capabilities[kCapabilityLimit];
int threads_option = -1;

void store(int level, int module, TransAreaFn create, TransAreaFn destroy, std::size_t size) {
  if (module <= 0 || module >= MOD_COUNT) return;
  AreaRegistration& r = registry[level][module];
  // A null callback keeps the one registered before, while the size is always replaced. A module
  // can therefore change its size later without repeating its callbacks.
  if (create != nullptr) r.create = create;
  if (destroy != nullptr) r.destroy = destroy;
  r.size = size;
}

// Reads the registry once, when the record is made. A module that registers afterwards gets no
// area in existing records, only in those made later by trans_new_record.
void make_areas(TransRecord* record, int level, bool report) {
  for (int module = 1; module < MOD_COUNT; ++module) {
    const AreaRegistration& r = registry[level][module];
    if (r.size == 0) continue;
    record->areas[module] = mem_raw_allocate(__FILE__, __LINE__, r.size);
    if (r.create != nullptr) r.create(record->areas[module]);
    if (report)
      zt_debug("module %s registered for %d byte %s", lib_module_tag(module), static_cast<int>(r.size),
               kLevelWords[level]);
  }
}

void prepare_record(TransRecord* record) {
  zt_init_lock(&record->lock);
  record->tag_capacity = kTransTagListStart;
  record->tag_list = mem_raw_allocate(__FILE__, __LINE__, 8 * kTransTagListStart);
}

void free_area(TransRecord* record, int level, int module) {
  void* area = record->areas[module];
  if (area == nullptr) return;
  // Clearing the slot first makes a repeated call for the same module harmless: it finds null and
  // returns before the destroy callback.
  record->areas[module] = nullptr;
  if (registry[level][module].destroy != nullptr) registry[level][module].destroy(area);
  mem_raw_release(__FILE__, __LINE__, area);
}

// The order in which modules give their areas back: the scene API and the
// scene types first, since their areas point into those of the others.
void free_level(int level) {
  static const int kFirst[] = {MOD_API, MOD_SCENE, MOD_PAR, MOD_MEM, MOD_DB, MOD_PHEN, MOD_RCRM, MOD_MSG};
  for (TransRecord* record = &static_records[level]; record != nullptr; record = record->next) {
    for (int module : kFirst) free_area(record, level, module);
    // Starts at 8 because modules 1 to 7 (MSG to SCENE) are all in kFirst; MOD_API, number 30, is
    // the one later module already done. Changing the enum order or kFirst means checking this
    // bound again.
    for (int module = 8; module < MOD_COUNT; ++module)
      if (module != MOD_API) free_area(record, level, module);
  }
}

// Splits `text` into words; quotes group blanks and are dropped.
int split_words(const char* text, char* storage, std::size_t size, char* words[kWordLimit]) {
  // Words are copied into `storage` and `words` points into it, so they live as long as that
  // buffer. The text -c_flags "-O2 -g" gives two words, the second being -O2 -g. A quote of the
  // other kind inside a quoted part is kept, and an unclosed quote runs to the end of the text.
  int count = 0;
  std::size_t used = 0;
  const char* p = text;
  while (*p != '\0' && count < kWordLimit) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    words[count++] = storage + used;
    char quote = 0;
    while (*p != '\0' && (quote != 0 || (*p != ' ' && *p != '\t'))) {
      if (quote == 0 && (*p == '"' || *p == '\'')) quote = *p;
      else if (*p == quote) quote = 0;
      else if (used + 1 < size) storage[used++] = *p;
      ++p;
    }
    // Characters stop at index size - 2, so the terminator always fits. With 2048 bytes an
    // overlong word is cut, its terminator lands at index 2047, `used` becomes 2048 and the next
    // line ends the splitting.
    storage[used++ < size ? used - 1 : size - 1] = '\0';
    if (used >= size) break;
  }
  return count;
}

const char* event_name(int event) {
  switch (event) {
    case 0: return "control c";
    case 1: return "control break";
    case 2: return "console window closing";
    case 5: return "user logging off";
    case 6: return "system shutting down";
    default: return nullptr;
  }
}

// Translates the signal into the code numbers that msg_exception_name knows, so SIGSEGV is
// reported as 0xC0000005, "access violation".
void on_fault(int signal_number) {
  std::uint32_t code = 0;
  switch (signal_number) {
    case SIGSEGV: code = 0xC0000005u; break;
    case SIGBUS: code = 0x80000002u; break;
    case SIGILL: code = 0xC000001Du; break;
    case SIGFPE: code = 0xC0000094u; break;
    default: break;
  }
  msg_exception_filter(code);
}

void on_console(int signal_number) {
  // SIGINT has no case of its own: it keeps event 0, which event_name calls "control c".
  int event = 0;
  switch (signal_number) {
    case SIGQUIT: event = 1; break;
    case SIGHUP: event = 2; break;
    case SIGTERM: event = 6; break;
    default: break;
  }
  msg_console_handler(event);
}
}  // namespace

// ---- areas ------------------------------------------------------------------------

void trans_register_transaction_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size) {
  store(TRANS_TRANSACTION, module, create, destroy, size);
}

void trans_register_session_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size) {
  store(TRANS_SESSION, module, create, destroy, size);
}

void trans_register_world_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size) {
  store(TRANS_WORLD, module, create, destroy, size);
}

void trans_init() {
  ModuleScope scope(MOD_TRANS);
  zt_init_lock(&trans_lock);
  for (int level = TRANS_TRANSACTION; level >= TRANS_WORLD; --level) {
    TransRecord* record = &static_records[level];
    record->state = 2;
    prepare_record(record);
    make_areas(record, level, true);
  }
  trans_set_thread_areas();
  // Registered last, since trans_receive_info takes trans_lock and walks the static records, which
  // must both be ready by then.
  msg_register_handler(MOD_TRANS, trans_receive_info);
}

// Points the calling thread at the static records and their areas and resets its three numbers to
// 0. A thread without state is left alone.
void trans_set_thread_areas() {
  ThreadState* ts = trans_thread_state();
  if (ts == nullptr) return;
  ts->world_number = ts->session_number = ts->transaction_number = 0;
  ts->world_record = &static_records[TRANS_WORLD];
  ts->session_record = &static_records[TRANS_SESSION];
  ts->transaction_record = &static_records[TRANS_TRANSACTION];
  ts->world_areas = static_records[TRANS_WORLD].areas;
  ts->session_areas = static_records[TRANS_SESSION].areas;
  ts->transaction_areas = static_records[TRANS_TRANSACTION].areas;
}

void trans_free_areas() {
  ModuleScope scope(MOD_TRANS);
  for (int level = TRANS_TRANSACTION; level >= TRANS_WORLD; --level) free_level(level);
}

void trans_exit() {
  ModuleScope scope(MOD_TRANS);
  // The handler is removed before the records and the lock that it uses are torn down.
  msg_register_handler(MOD_TRANS, nullptr);
  for (TransRecord& record : static_records) {
    for (TransRecord* r = record.next; r != nullptr;) {
      // The successor is read before the record is released. The static head is not heap memory:
      // it is zeroed instead, which also drops its link to the released list.
      TransRecord* next = r->next;
      zt_delete_lock(&r->lock);
      mem_raw_release(__FILE__, __LINE__, r->tag_list);
      mem_raw_release(__FILE__, __LINE__, r);
      r = next;
    }
    zt_delete_lock(&record.lock);
    mem_raw_release(__FILE__, __LINE__, record.tag_list);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
  }
  zt_delete_lock(&trans_lock);
}

TransRecord* trans_new_record(int level) {
  auto* record = static_cast<TransRecord*>(mem_raw_allocate(__FILE__, __LINE__, sizeof(TransRecord)));
  prepare_record(record);
  make_areas(record, level, false);
  return record;
}

TransRecord* trans_static_record(int level) { return &static_records[level]; }

// The message is a 4-byte level followed by kTransInfoSize bytes of info, whose first four bytes
// are the record's number. With `swap` set, the payload is byte-swapped in place as 32-bit words
// before anything is read from it. Short messages, other kinds and unknown levels give 0.
int trans_receive_info(int kind, void* payload, int length, int swap) {
  if (kind != 0 || payload == nullptr || length < 4 + kTransInfoSize) return 0;
  auto* bytes = static_cast<std::uint8_t*>(payload);
  if (swap) lib_swap32_array(bytes, (4 + kTransInfoSize) / 4);
  std::int32_t level;
  std::int32_t number;
  std::memcpy(&level, bytes, 4);
  std::memcpy(&number, bytes + 4, 4);
  if (level < TRANS_WORLD || level > TRANS_TRANSACTION) return 0;
  zt_lock(trans_lock);
  TransRecord* record = &static_records[level];
  std::int32_t seen;
  // Stops at the record with this number or at the last one. In the second case `record` is the
  // tail, so the new record can be linked straight behind it.
  for (;;) {
    std::memcpy(&seen, record->info, 4);
    if (seen == number || record->next == nullptr) break;
    record = record->next;
  }
  if (seen != number) {
    record->next = trans_new_record(level);
    record = record->next;
  }
  std::memcpy(record->info, bytes + 4, kTransInfoSize);
  zt_unlock(trans_lock);
  return 1;
}

void trans_send_info(int host) {
  ThreadState* ts = trans_thread_state();
  if (ts == nullptr || msg_my_host() != 0) return;
  static const char* const kWarnings[TRANS_LEVEL_COUNT] = {"cannot send world info to slave %d",
                                                           "cannot send session info to slave %d",
                                                           "cannot send transaction info to slave %d"};
  const std::int32_t saved[3] = {ts->world_number, ts->session_number, ts->transaction_number};
  // The thread's numbers are 0 while the messages go out and are put back after the loop. The loop
  // body leaves with `continue`, not `return`, so a failed send still reaches the restore.
  ts->world_number = ts->session_number = ts->transaction_number = 0;
  void* records[TRANS_LEVEL_COUNT] = {ts->world_record, ts->session_record, ts->transaction_record};
  for (int level = TRANS_WORLD; level <= TRANS_TRANSACTION; ++level) {
    auto* record = static_cast<TransRecord*>(records[level]);
    if (record == nullptr) continue;
    // A positive host that already has this record's info is skipped. A host of 0 or below is not
    // checked against the flags.
    const bool sent = host > 0 ? record->info_sent[host] != 0 : false;
    if (sent) continue;
    std::uint8_t message[4 + kTransInfoSize];
    std::memcpy(message, &level, 4);
    std::memcpy(message + 4, record->info, kTransInfoSize);
    if (msg_send_to_module(host, MOD_TRANS, message, sizeof message) == 0) {
      zt_nwarning(4 + level, kWarnings[level], host);
      continue;
    }
    // Flags are set only after a successful send, so a failed one is tried again on the next call.
    // Host 3 marks entry 3 alone; a host of 0 or below marks all entries from 1 up.
    for (int h = 1; h < kTransHostFlags; ++h)
      if (host <= 0 || h == host) record->info_sent[h] = 1;
  }
  ts->world_number = saved[0];
  ts->session_number = saved[1];
  ts->transaction_number = saved[2];
}

int trans_valid_transaction(int transaction) { return transaction == 0 ? 1 : 0; }

// ---- options and capabilities --------------------------------------------------

int msg_parse_options(const char* text, int* threads, int slave) {
  if (text == nullptr) return 1;
  char storage[2048];
  char* words[kWordLimit];
  const int count = split_words(text, storage, sizeof storage, words);
  const char* compiler = nullptr;
  const char* flags = nullptr;
  const char* linker = nullptr;
  const char* libraries = nullptr;
  // Options come in pairs, so a last word without a value is ignored. A known option also skips
  // its value, an unknown word just itself: in "-x -threads 4" the word -x is passed over and 4 is
  // still read as the thread count.
  for (int i = 0; i + 1 < count; ++i) {
    const char* option = words[i];
    const char* value = words[i + 1];
    if (std::strcmp(option, "-threads") == 0) {
      const int n = std::atoi(value);
      // A count of 0, a negative one or text that is no number leaves the earlier setting in
      // place, though the value is still consumed.
      if (n > 0) {
        threads_option = n;
        if (threads != nullptr) *threads = n;
      }
    } else if (std::strcmp(option, "-c_compiler") == 0) {
      compiler = value;
    } else if (std::strcmp(option, "-c_flags") == 0) {
      flags = value;
    } else if (std::strcmp(option, "-c_linker") == 0) {
      linker = value;
    } else if (std::strcmp(option, "-ld_libs") == 0) {
      libraries = value;
    } else if (std::strcmp(option, "-texture_continue") == 0) {
      if (std::strcmp(value, "on") == 0) kit_img_set_error_mode(2);
      else if (std::strcmp(value, "off") == 0) kit_img_set_error_mode(1);
    } else {
      continue;
    }
    ++i;
  }
  if (compiler == nullptr && flags == nullptr && linker == nullptr && libraries == nullptr) return 1;
  // A master's compiler settings would run its commands on this machine.
  if (slave) {
    zt_debug("ignoring compiler and linker options of the master");
    return 1;
  }
  // Options that were not given are passed as null. The strings lie in the local `storage`, so
  // they are valid only during this call.
  if (lib_hooks().link_config) lib_hooks().link_config(compiler, flags, linker, libraries);
  return 1;
}

int zt_msg_no_of_threads() { return threads_option; }

int msg_register_capability(const char* name) {
  zt_debug("register capability: %s", name);
  char entry[kCapabilityLimit + 2];
  std::snprintf(entry, sizeof entry, "|%s", name);
  // A bar separates entries in the list, so bars inside a name become '#': the name a|b is stored
  // as |a#b.
  for (char* p = entry + 1; *p != '\0'; ++p)
    if (*p == '|') *p = '#';
  std::lock_guard<std::mutex> hold(capability_mutex);
  // The joined text may have at most 449 characters, leaving one byte for the terminator. A name
  // too long for `entry` is cut there, but still has more than 449 characters and is refused.
  if (std::strlen(own_capabilities) + std::strlen(entry) >= kCapabilityLimit) {
    zt_nerror(20, "capability overflow: %s", name);
    return 0;
  }
  std::strcat(own_capabilities, entry);
  return 1;
}

// Each own capability must occur in `remote`; order does not matter and extra remote entries are
// accepted. An empty own list passes at once. The scan works on a copy, so it can cut the text and
// report errors without holding the mutex.
int msg_check_capabilities(const char* remote) {
  zt_debug("remote capabilities %s", remote);
  char own[kCapabilityLimit];
  {
    std::lock_guard<std::mutex> hold(capability_mutex);
    std::memcpy(own, own_capabilities, sizeof own);
  }
  for (char* entry = own; *entry == '|';) {
    char* end = std::strchr(entry + 1, '|');
    char saved = 0;
    if (end != nullptr) {
      saved = *end;
      *end = '\0';
    }
    // An entry matches only as a whole: followed by a bar or the end.
    bool found = false;
    const std::size_t n = std::strlen(entry);
    // Goes on past partial hits: looking for |a in "|ab|a", the first hit is followed by b and
    // rejected, the second ends the text and matches.
    for (const char* at = std::strstr(remote, entry); at != nullptr && !found; at = std::strstr(at + 1, entry))
      found = at[n] == '\0' || at[n] == '|';
    if (!found) {
      zt_nerror(21, "missing capability %s", entry + 1);
      return 0;
    }
    if (end == nullptr) break;
    *end = saved;
    entry = end;
  }
  return 1;
}

const char* msg_capabilities() { return own_capabilities; }

const char* msg_remote_capabilities() { return remote_capabilities; }

void msg_set_remote_capabilities(const char* text) {
  std::lock_guard<std::mutex> hold(capability_mutex);
  std::snprintf(remote_capabilities, sizeof remote_capabilities, "%s", text);
}

void msg_clear_capabilities() {
  std::lock_guard<std::mutex> hold(capability_mutex);
  own_capabilities[0] = '\0';
  remote_capabilities[0] = '\0';
}

// ---- process hooks ------------------------------------------------------------------

void msg_tls_init() {
  const int priority = os_thread_priority();
  if (priority < 0) zt_nfatal(19, "cannot read main thread scheduling priority");
  ntlib_set_start_priority(priority);
  // The slot must exist before the thread is attached, because the thread's state is kept in it.
  if (lib_tls_init() == 0) zt_nfatal(17, "cannot allocate thread local storage, no more indexes");
  ntlib_thread_attach();
  lock_init_locklock();
}

void msg_tls_exit() {
  lock_delete_locklock();
  ntlib_thread_free_self();
}

// Waits in whole milliseconds, at least one: 300 gives 1 ms, and 2500 is rounded down to 2 ms.
void msg_usleep(unsigned microseconds) { os_sleep_ms(microseconds <= 1000 ? 1 : microseconds / 1000); }

void msg_backoff_sleep(unsigned* backoff) {
  constexpr unsigned kBackoffLimit = 0x50000;
  msg_usleep(*backoff);
  // The limit is tested before doubling, so the value can pass it once: from 1 it grows to 262144,
  // which is below 327680, then to 524288, and stays there. A start value of 0 never grows.
  if (*backoff < kBackoffLimit) *backoff *= 2;
}

const char* msg_exception_name(std::uint32_t code) {
  struct Name {
    std::uint32_t code;
    const char* name;
  };
  static const Name kNames[] = {
      {0x00000000, "wait 0"}, {0x00000080, "abandoned wait 0"}, {0x000000C0, "user apc"}, {0x00000102, "timeout"},
      {0x00000103, "pending"}, {0x40000005, "segment notification"}, {0x80000001, "guard page violation"},
      {0x80000002, "datatype misalignment"}, {0x80000003, "breakpoint"}, {0x80000004, "single step"},
      {0xC0000005, "access violation"}, {0xC0000006, "in page error"}, {0xC0000017, "no memory"},
      {0xC000001D, "illegal instruction"}, {0xC0000026, "invalid disposition"}, {0xC000008D, "float denormal operand"},
      {0xC000008E, "float divide by zero"}, {0xC000008F, "float inexact result"}, {0xC0000090, "float invalid op"},
      {0xC0000091, "float overflow"}, {0xC0000092, "float stack check"}, {0xC0000093, "float under flow"},
      {0xC0000094, "integer divide by zero"}, {0xC0000095, "interger overflow"}, {0xC0000096, "privileged instruction"},
      {0xC00000FD, "stack overflow"}, {0xC000013A, "control c exit"}, {0xC000008C, "array bounds exceeded"},
      {0xC0000025, "noncontinuable"}};
  for (const Name& n : kNames)
    if (n.code == code) return n.name;
  return "unknown";
}

void msg_exception_filter(std::uint32_t code) {
  ModuleScope scope(MOD_MSG);
  if (msg_my_host() == 0) zt_par_abort(8);
  zt_nfatal(500, "%s 0x%08x (%s) ", "interrupted by exception code", code, msg_exception_name(code));
}

int msg_console_handler(int event) {
  // Attaching comes before the ModuleScope, which takes the thread's state when it is built and
  // would otherwise push nothing. Events without a name, such as 3, raise no fatal message.
  if (trans_thread_state() == nullptr) ntlib_thread_attach();
  ModuleScope scope(MOD_MSG);
  if (const char* name = event_name(event)) zt_nfatal(503, "%s (%s) ", "interrupted by console signal:", name);
  os_stderr_restore_color();
  return 1;
}

void msg_install_handlers(int no_handlers, int) {
  if (no_handlers) {
    zt_debug("not catching any exceptions");
    return;
  }
  // Faults and console signals go to separate handlers because they are reported differently: the
  // first group by exception code, the second by console event.
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) os_set_signal_handler(s, on_fault);
  for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) os_set_signal_handler(s, on_console);
}
