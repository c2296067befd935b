// World, session and transaction areas (module TRANS), the option text and
// capability strings of hosts, and the process hooks the message layer
// installs (signal handlers as the exception filter and console handler).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/win.h"
#include "runtime/threadstate.h"

/// The levels of per-module data besides the per-thread context areas.
enum TransLevel : int { TRANS_WORLD = 0, TRANS_SESSION = 1, TRANS_TRANSACTION = 2, TRANS_LEVEL_COUNT = 3 };

inline constexpr int kTransInfoSize = 276;
inline constexpr int kTransTagListStart = 1024;
inline constexpr int kTransHostFlags = 128;

/// One world, session or transaction.
struct TransRecord {
  std::uint8_t info[kTransInfoSize];  ///< what travels to slaves; starts with the record's number (int32)
  std::int32_t state;                 ///< 2 for the static records
  void* tag_list;                     ///< 8-byte entries owned by the database
  std::int32_t tag_capacity;
  CRITICAL_SECTION* lock;
  TransRecord* next;                  ///< next record of the level (slave)
  void* areas[MOD_COUNT];             ///< one area per module (entry 0 unused)
  std::uint8_t info_sent[kTransHostFlags];
};

/// Runs on a new area (zero-filled) / before it is freed.
using TransAreaFn = void (*)(void* area);

/// Register a module's area of a level: a null callback keeps the stored
/// one, `size` (0 none) always replaces the size.
void trans_register_transaction_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size);
void trans_register_session_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size);
void trans_register_world_area(int module, TransAreaFn create, TransAreaFn destroy, std::size_t size);

/// Makes the three static records and their areas (debug line per area)
/// and points the calling thread at them.
void trans_init();

/// Points the calling thread at the static records, numbers 0.
void trans_set_thread_areas();

/// Frees the areas: transactions, sessions, worlds; API and SCENE first.
void trans_free_areas();

/// Deletes the static records' locks and tag lists.
void trans_exit();

/// A new record of `level` with its lock, tag list and areas.
TransRecord* trans_new_record(int level);

/// The static record of `level`.
TransRecord* trans_static_record(int level);

/// TRANS's handler of a slave: stores a record sent by the master. Result: 1 when used.
int trans_receive_info(int kind, void* payload, int length, int swap);

/// On the master: sends `host` (-1 every slave) the world, session and
/// transaction records it has not had yet (warnings 4-6 on failure).
void trans_send_info(int host);

/// 1 when `transaction` is a valid transaction number (only 0 here).
int trans_valid_transaction(int transaction);

/// Splits `text` into words (quotes group blanks) and applies "-threads",
/// "-c_compiler", "-c_flags", "-c_linker", "-ld_libs", "-texture_continue".
/// `slave`: compiler and linker options of a master are skipped. Out:
/// `*threads` for a positive "-threads". Result: 1.
int msg_parse_options(const char* text, int* threads, int slave);

/// The "-threads" value of the last option text (-1 none).
int zt_msg_no_of_threads();

/// Appends "|name" (bars in the name become '#') to the own capabilities.
/// Result: 1, or 0 with error 20 when the string would reach 450 characters.
int msg_register_capability(const char* name);

/// 1 when every own capability occurs in `remote`, else error 21 naming it and 0.
int msg_check_capabilities(const char* remote);

/// The own capability string.
const char* msg_capabilities();

/// The remote capability string (the master stores its own there).
const char* msg_remote_capabilities();
void msg_set_remote_capabilities(const char* text);

/// Forgets the own capabilities (library shutdown).
void msg_clear_capabilities();

/// Library attach: the thread-local slot, the attaching thread's priority,
/// engine thread 0 and the lock-creation lock (fatal 17 or 19 on failure).
void msg_tls_init();

/// Library detach: deletes the lock-creation lock, ends thread 0's state.
void msg_tls_exit();

/// Sleeps 1 ms up to 1000 microseconds, else microseconds / 1000 ms.
void msg_usleep(unsigned microseconds);

/// First step of the engine's polling back-off, in microseconds.
inline constexpr unsigned kMsgBackoffStart = 10;

/// Sleeps `*backoff` microseconds (msg_usleep), then doubles it while it is
/// below 0x50000: the wait of every engine loop that polls.
void msg_backoff_sleep(unsigned* backoff);

/// Name of an exception code ("access violation" ...; "unknown").
const char* msg_exception_name(std::uint32_t code);

/// The exception filter: on the master broadcasts abort status 8, then
/// fatal 500 naming the code.
[[noreturn]] void msg_exception_filter(std::uint32_t code);

/// Console events: fatal 503 for the five known ones, else the colour is
/// restored. Result: 1.
int msg_console_handler(int event);

/// Installs the signal handlers (faults as exception codes, SIGINT, SIGQUIT,
/// SIGHUP, SIGTERM as console events 0, 1, 2, 6) unless `no_handlers`.
void msg_install_handlers(int no_handlers, int slave);
