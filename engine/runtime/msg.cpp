// Messages: formatting (size first, then format, so no buffer is ever
// overrun), numbering, cutting into chunks, the fixed-column prefix and the
// output cascade log file -> relay -> handler -> standard error.
#include "runtime/msg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "os/time.h"
#include "runtime/libhooks.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"

namespace {
constexpr int kLevelCount = 7;
constexpr int kNetworkThread = 1024;
// Pause in milliseconds before fatal_exit ends the process.
constexpr unsigned kFatalWaitMs = 30;

struct Category {
  const char* name;
  std::uint32_t value;
};
// Matched by prefix in this order; the first match wins.
constexpr Category kCategories[] = {
    {"none", 0},           {"default", MSGCAT_DEFAULT}, {"all", 0xFFFFFFFFu},     {"none", 0},
    {"phase", 0x1},        {"progress", 0x2},           {"vprogress", 0x4},       {"time", 0x8},
    {"scene", 0x10},       {"memory", 0x20},            {"render", 0x40},         {"vrender", 0x80},
    {"resources", 0x100},  {"network", 0x200},          {"files", 0x400},         {"debug", 0x800},
    {"msgcode", 0x1000},   {"msgtrans", 0x2000},        {"tessellate", 0x4000}};

// Settled once by current_log_mode and fixed for the rest of the run, so later changes to the
// environment have no effect.
enum LogMode { kLogUndecided, kLogFile, kLogNormal };

std::atomic<int> verbosity{MSG_FATAL | MSG_ERROR | MSG_WARNING};
// All zero until the first zt_set_subverbosity or a received verbosity record fills it. Entries
// are atomics read without a lock, so a reader may see a mixture of old and new masks while all
// are being set.
std::atomic<std::uint32_t> subverbosity[MOD_COUNT];
std::atomic<bool> subverbosity_defaults_set{false};
std::atomic<MsgHandler> handler{nullptr};
std::atomic<int> relay_on{0};
std::atomic<bool> fatal_seen{false};

std::once_flag log_mode_once;
LogMode log_mode = kLogUndecided;
std::string log_file_path;
std::once_flag default_log_once;
std::string default_log_path;

// Guards the colour state below and keeps lines on standard error whole.
std::mutex color_mutex;
bool colors_on = false;
bool default_color_known = false;
OsColor default_color = OS_COLOR_DEFAULT;
// Entry i is the colour for level bit i. The extra last entry is the one switched back to after a
// line.
OsColor color_table[kLevelCount + 1];

// For threads without a ThreadState. Being per thread, it keeps their error texts apart.
thread_local char fallback_error_text[kErrorTextSize];

// A formatted text: on the stack when it fits, else in a block of the C
// heap; when that is refused too (a shortage is often what is being
// reported) the text is cut to the stack buffer. Nothing here throws.
class BoundedText {
 public:
  BoundedText() { local_[0] = '\0'; }
  BoundedText(const BoundedText&) = delete;
  BoundedText& operator=(const BoundedText&) = delete;
  ~BoundedText() { std::free(heap_); }

  /// Formats `format` with `args` (size first, then format).
  void vformat(const char* format, va_list args) {
    // Formatting uses up a va_list, so each of the two passes works on its own copy and the
    // caller's list stays intact.
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A formatting error or an empty result leaves the text empty.
    if (length <= 0) return;
    auto wanted = static_cast<std::size_t>(length) + 1;
    char* target = local_;
    // For 5000 characters 5001 bytes are requested; if refused, wanted drops to 2048 and the text
    // keeps 2047 characters. Each object is meant for one call, since heap_ is overwritten without
    // being freed first.
    if (wanted > sizeof local_) heap_ = static_cast<char*>(std::malloc(wanted));
    if (heap_ != nullptr) target = heap_;
    else wanted = std::min(wanted, sizeof local_);
    va_list fill;
    va_copy(fill, args);
    std::vsnprintf(target, wanted, format, fill);
    va_end(fill);
    data_ = target;
    size_ = wanted - 1;
  }

  void format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
  }

  char* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  char local_[2048];
  char* heap_ = nullptr;
  char* data_ = local_;
  std::size_t size_ = 0;
};

LogMode current_log_mode() {
  // The path is stored inside the once-call, so any thread that has seen the mode can read
  // log_file_path without a lock.
  std::call_once(log_mode_once, [] {
    // An empty name counts as unset: there is no file to write to.
    const char* file = std::getenv("ZT_LOGFILE");
    bool named = file != nullptr && file[0] != '\0';
    log_mode = named ? kLogFile : kLogNormal;
    if (named) log_file_path = file;
  });
  return log_mode;
}

// Result: true when the line was written.
bool log_append(const char* line) {
  // The order of evaluation matters: current_log_mode fills log_file_path before it is used, and
  // the comma expression calls msg_default_log_path so that default_log_path is filled before the
  // reference is taken.
  const std::string& path = current_log_mode() == kLogFile ? log_file_path : (msg_default_log_path(), default_log_path);
  if (path.empty()) return false;
  char date[21];
  os_local_time_text(date);
  BoundedText entry;
  entry.format("%s: orvlib[%d] %s\n", date, os_process_id(), line);
  return os_append_private(path.c_str(), entry.data(), entry.size()) != 0;
}

// -1 stands for a thread without state. It is neither master nor a remote host, and callers treat
// it separately.
int host_number(const ThreadState* state) { return state != nullptr ? state->host_number : -1; }

bool on_master() { return host_number(trans_thread_state()) == 0; }

// Gives the lowest set bit, so 4 gives 2 and 12 also gives 2. A level with none of the low seven
// bits falls to 6.
int level_index(int level) {
  for (int i = 0; i < kLevelCount; ++i)
    if (level & (1 << i)) return i;
  return kLevelCount - 1;
}

void ensure_subverbosity_defaults() {
  // Must run before a single module is changed, so that the others hold MSGCAT_DEFAULT rather than
  // zero. The exchange lets just one thread do the filling.
  if (subverbosity_defaults_set.exchange(true)) return;
  for (auto& entry : subverbosity) entry = MSGCAT_DEFAULT;
}

void broadcast_verbosity() {
  // Only host 0 sends, so a host that receives new masks does not send them round again.
  if (on_master()) msg_send_verbosity(-1);
}

// Line written to standard error in its level's colour.
void write_stderr(int level, const char* line) {
  if (!os_stderr_open()) return;
  // Held for the whole line, so that two threads cannot mix their texts or leave each other's
  // colour switched on.
  std::lock_guard<std::mutex> hold(color_mutex);
  bool coloured = colors_on && os_stderr_is_terminal();
  if (coloured) os_stderr_set_color(color_table[level_index(level)]);
  std::fputs(line, stderr);
  if (coloured) os_stderr_set_color(color_table[kLevelCount]);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A non-fatal line stops at the first output responsible for it. A fatal one goes on past the
// relay and the handler to standard error, except where the log file took it or on a host above 0
// that does not relay.
void output_line(const MsgLogRecord& record, bool relay_allowed) {
  char line[sizeof record.prefix + 2 + sizeof record.text];
  std::snprintf(line, sizeof line, "%s: %s", record.prefix, record.text);
  // A line the log file refuses goes on to the other outputs rather than
  // being lost.
  if (current_log_mode() == kLogFile && log_append(line)) return;
  bool fatal = record.level == MSG_FATAL;
  if (relay_allowed && relay_on.load()) {
    const LibHooks& hooks = lib_hooks();
    // Only the header, the text in use and its terminator are sent, not the unused rest of the
    // record.
    int length = kMsgRecordHeader + static_cast<int>(std::strlen(record.text)) + 1;
    bool sent = hooks.relay_send != nullptr && hooks.relay_send(&record, length) != 0;
    // A failed send falls back to the local log, so the line is not lost. A fatal line is logged
    // here even when it was sent.
    if (!sent || fatal) log_append(line);
    if (!fatal) return;
  } else if (host_number(trans_thread_state()) > 0) {
    log_append(line);
    return;
  }
  if (MsgHandler installed = handler.load()) {
    installed(record.level, line, record.text, record.number);
    if (!fatal) return;
  }
  write_stderr(record.level, line);
}

// The fixed-column prefix: [transaction] tag+host, thread, level, [number].
void build_prefix(char (&prefix)[40], const ThreadState* state, int module, const char* word, int code,
                  int number) {
  std::uint32_t categories = zt_get_subverbosity(module);
  std::memset(prefix, 0, sizeof prefix);
  std::size_t column = 0;
  // Each part ends with a terminator that the next part must overwrite, so every part has to fill
  // its width exactly. A narrower one would cut the prefix short, and a wider one loses its tail
  // to the next part.
  auto put = [&](std::size_t at, const char* format, auto... values) {
    std::snprintf(prefix + at, sizeof prefix - at, format, values...);
  };
  if (categories & MSGCAT_MSGTRANS) {
    put(0, "%07x ", static_cast<unsigned>(state ? state->transaction_number : 0));
    column = 8;
  }
  int host = host_number(state);
  const char* tag = lib_module_tag(module);
  // Host 0, thread 3 and the word "warn" with tag "MEM" give "MEM  0.3  warn ". Without a host the
  // two digits become blanks, so the columns stay aligned.
  if (host == -1) put(column, "%-4.4s  ", tag);
  else put(column, "%-4.4s%2d", tag, host);
  int thread = state ? state->thread_number : 0;
  // Threads from 1024 up would need more than three digits and are shown as "n".
  if (thread > kNetworkThread - 1) put(column + 6, "%s", ".n  ");
  else put(column + 6, ".%-3d", thread);
  put(column + 10, "%-5s", word);
  // Needs both a code and the MSGCODE category of the module. With all parts the prefix takes 8 +
  // 15 + 8 = 31 characters for a six-digit number, which fits its 40 bytes.
  if (code != 0 && (categories & MSGCAT_MSGCODE)) put(column + 15, "  %06d", number);
}

// The message text, its line feeds turned into blanks.
void format_text(BoundedText* text, const char* format, va_list args) {
  // A null format gives an empty text, for which msg_print writes no line.
  if (format == nullptr) return;
  text->vformat(format, args);
  std::replace(text->data(), text->data() + text->size(), '\n', ' ');
}

[[noreturn]] void fatal_exit(int module, const char* text) {
  BoundedText line;
  // Logs the whole text in one entry, in addition to the chunks output_line has already dealt
  // with.
  line.format("%-4.4s fatal:   %s", lib_module_tag(module), text);
  log_append(line.data());
  // Set before the hooks run, so a fatal message raised inside a hook, or by a second thread,
  // skips them and goes on to the exit.
  if (!fatal_seen.exchange(true)) {
    const LibHooks& hooks = lib_hooks();
    if (hooks.abort_broadcast) hooks.abort_broadcast(5);
    if (hooks.shader_cleanup) hooks.shader_cleanup();
  }
  os_sleep_ms(kFatalWaitMs);
  if (colors_on && os_stderr_is_terminal()) os_stderr_restore_color();
  os_exit(1);
}

OsColor color_of_letter(char c, bool* known) {
  *known = true;
  // An unknown letter clears `known`, and the caller then leaves the table entry alone.
  switch (c) {
    case '.': return default_color;
    case 'r': return OS_COLOR_RED;
    case 'g': return OS_COLOR_GREEN;
    case 'b': return OS_COLOR_BLUE;
    case 'c': return OS_COLOR_CYAN;
    case 'm': return OS_COLOR_MAGENTA;
    case 'y': return OS_COLOR_YELLOW;
    case 'k': return OS_COLOR_GREY;
    default: *known = false; return default_color;
  }
}

// Sets the colour switch and table from `text` (under the colour lock).
// Out: `unknown`, the letters that name no colour.
void set_colors(const char* text, std::string* unknown) {
  // Chosen on the first call only and kept, as both '.' and the standard table refer to it.
  if (!default_color_known) {
    default_color = os_stderr_is_terminal() ? OS_COLOR_DEFAULT : OS_COLOR_WHITE;
    default_color_known = true;
  }
  // Switching off leaves the table as it was; switching on always starts again from the standard
  // colours.
  if (text[0] == '-' || text[0] == '0' || text[0] == 'f' || std::strcmp(text, "off") == 0) {
    colors_on = false;
    return;
  }
  const OsColor standard[kLevelCount + 1] = {OS_COLOR_RED,  OS_COLOR_RED,   OS_COLOR_CYAN,  default_color,
                                             default_color, OS_COLOR_GREEN, OS_COLOR_GREEN, default_color};
  std::memcpy(color_table, standard, sizeof color_table);
  colors_on = true;
  if (text[0] == 't' || text[0] == '1' || std::strcmp(text, "on") == 0) return;
  const char* p = text[0] == '"' ? text + 1 : text;
  // Letters replace entries from 0 on: "r.g" sets entry 0 to red, 1 to the default and 2 to green,
  // and 3 to 7 keep the standard colours. An unknown letter still uses up its entry, and letters
  // after the eighth are ignored.
  for (int entry = 0; entry <= kLevelCount && *p != '\0'; ++entry, ++p) {
    bool known = false;
    OsColor color = color_of_letter(*p, &known);
    if (known) color_table[entry] = color;
    else *unknown += *p;
  }
}

const char* error_buffer() {
  ThreadState* state = trans_thread_state();
  return state != nullptr ? state->error_text : fallback_error_text;
}

// Parses one item of a category list. Result: false for an unknown word.
bool parse_category_item(const char* item, std::size_t length, std::uint32_t* mask) {
  // A leading '-', '!' or '~' clears bits instead of setting them. "all,-debug" gives 0xFFFFF7FF,
  // while "-debug" alone gives 0 because the mask starts empty.
  bool remove = item[0] == '-' || item[0] == '!' || item[0] == '~';
  if (remove) {
    ++item;
    --length;
  }
  std::uint32_t value = 0;
  bool found = false;
  if (length > 0 && item[0] >= '0' && item[0] <= '9') {
    unsigned bit = 0;
    std::size_t digits = 0;
    // Stopping once bit exceeds 31 keeps a long number from overflowing: "320" stops at 32 with a
    // digit left and is refused. "31" gives 0x80000000.
    while (digits < length && item[digits] >= '0' && item[digits] <= '9' && bit <= 31)
      bit = bit * 10 + static_cast<unsigned>(item[digits++] - '0');
    found = digits == length && bit <= 31;
    value = found ? 1u << bit : 0;
  } else if (length > 0) {
    for (const Category& category : kCategories) {
      // Any leading part of a name will do, and the table order settles ties: "de" means "default"
      // and "deb" means "debug"; "n" means "none" and "ne" means "network". "none" adds no bits,
      // so it does not undo earlier items.
      if (std::strncmp(category.name, item, length) == 0 && std::strlen(category.name) >= length) {
        value = category.value;
        found = true;
        break;
      }
    }
  }
  if (!found) return false;
  *mask = remove ? *mask & ~value : *mask | value;
  return true;
}
}  // namespace

int msg_number(int level, int module, int code) {
  int index = level == MSG_FATAL ? 1 : level_index(level);
  int counted = module == MOD_GEOZT || (module >= MOD_GAPAD && module <= MOD_GEOTE) ? MOD_GAPZT : module;
  // The thousands of the code are taken out of the first factor, so only its last three digits
  // show. With index 1 and module 3, code 17 gives 31017, and code 2005 gives (31 - 2) * 1000 +
  // 2005 = 31005.
  return (index + 10 * counted - code / 1000) * 1000 + code;
}

void msg_print(int level, const char* word, int code, const char* format, va_list args) {
  // The level filter comes before any formatting, so suppressed messages cost little. Fatal ones
  // pass whatever the mask is, because the process must end.
  if (level != MSG_FATAL && (level & verbosity.load()) == 0) return;
  ThreadState* state = trans_thread_state();
  // The message functions open no ModuleScope of their own, so this is the module that was current
  // when the message was raised. Its tag, number and categories all follow from it.
  int module = lib_current_module();
  int number = msg_number(level, module, code);
  BoundedText text;
  format_text(&text, format, args);
  MsgLogRecord record{};
  record.kind = 1;
  record.level = level;
  record.number = number;
  if (state != nullptr) {
    record.world = state->world_number;
    record.session = state->session_number;
    record.transaction = state->transaction_number;
  }
  build_prefix(record.prefix, state, module, word, code, number);
  // The network thread of host 0 does not relay, so its lines go straight to the handler or
  // standard error.
  bool relay_allowed = !(state != nullptr && state->thread_number == kNetworkThread && state->host_number == 0);
  // A text of two and a half chunks gives three lines: the first ends in "...", the second has it
  // on both sides and the third starts with it. All share one prefix and number. An empty text
  // gives none.
  for (std::size_t start = 0; start < text.size(); start += kMsgChunkLength) {
    std::size_t length = std::min<std::size_t>(kMsgChunkLength, text.size() - start);
    std::snprintf(record.text, sizeof record.text, "%s%.*s%s", start > 0 ? "..." : "", static_cast<int>(length),
                  text.data() + start, start + length < text.size() ? "..." : "");
    output_line(record, relay_allowed);
  }
  if (level == MSG_FATAL) fatal_exit(module, text.data());
}

// Code 0 marks a message without a number, so build_prefix leaves that column out.
#define RT_MESSAGE(name, level, word)            \
  void name(const char* format, ...) {           \
    va_list args;                                \
    va_start(args, format);                      \
    msg_print(level, word, 0, format, args);     \
    va_end(args);                                \
  }
// The code reaches the output as part of msg_number, and in the prefix only when the module has
// MSGCAT_MSGCODE.
#define RT_NUMBERED_MESSAGE(name, level, word)   \
  void name(int code, const char* format, ...) { \
    va_list args;                                \
    va_start(args, format);                      \
    msg_print(level, word, code, format, args);  \
    va_end(args);                                \
  }
RT_MESSAGE(zt_error, MSG_ERROR, "error")
RT_MESSAGE(zt_warning, MSG_WARNING, "warn")
RT_MESSAGE(zt_info, MSG_INFO, "info")
RT_MESSAGE(zt_progress, MSG_PROGRESS, "progr")
RT_MESSAGE(zt_debug, MSG_DEBUG, "debug")
RT_MESSAGE(zt_vdebug, MSG_VDEBUG, "vdebg")
RT_NUMBERED_MESSAGE(zt_nerror, MSG_ERROR, "error")
RT_NUMBERED_MESSAGE(zt_nwarning, MSG_WARNING, "warn")
#undef RT_MESSAGE
#undef RT_NUMBERED_MESSAGE

void zt_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg_print(MSG_FATAL, "fatal", 0, format, args);
  va_end(args);
  os_exit(1);  // not reached: msg_print ends the process
}

void zt_nfatal(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg_print(MSG_FATAL, "fatal", code, format, args);
  va_end(args);
  os_exit(1);
}

int zt_get_verbosity() { return verbosity.load(); }

void zt_set_verbosity(int mask) {
  verbosity = mask;
  broadcast_verbosity();
}

std::uint32_t zt_get_subverbosity(int module) {
  // An index out of range reads as 0, so build_prefix leaves out the optional columns for it.
  return module >= 0 && module < MOD_COUNT ? subverbosity[module].load() : 0;
}

void zt_set_subverbosity(int module, std::uint32_t mask) {
  if (module < 0 || module >= MOD_COUNT) return;
  ensure_subverbosity_defaults();
  // Module 0 stands for all modules, its own entry included.
  if (module == 0) {
    for (auto& entry : subverbosity) entry = mask;
  } else {
    subverbosity[module] = mask;
  }
  broadcast_verbosity();
}

int zt_parse_subverbosity(std::uint32_t* mask, const char* text) {
  ModuleScope scope(MOD_LIB);
  std::uint32_t result = 0;
  for (const char* p = text ? text : ""; *p != '\0';) {
    // Empty items are skipped, so ",,debug," is the same as "debug". A null or empty text succeeds
    // with mask 0.
    if (*p == ',') {
      ++p;
      continue;
    }
    std::size_t length = std::strcspn(p, ",");
    // One bad item rejects the whole list: the caller gets mask 0, not the part parsed so far.
    if (!parse_category_item(p, length, &result)) {
      std::string names = "invalid message list, use 0..31";
      for (const Category& category : kCategories) names += std::string(",") + category.name;
      zt_nerror(48, "%s", names.c_str());
      *mask = 0;
      return 0;
    }
    p += length;
  }
  *mask = result;
  return 1;
}

void zt_errorhandler(MsgHandler installed) {
  ModuleScope scope(MOD_MSG);
  int host = host_number(trans_thread_state());
  // Also allowed without a thread state. On hosts above 0 output_line returns before it reaches
  // the handler, so one installed there would not be called.
  if (host != 0 && host != -1) {
    zt_nerror(36, "zt_errorhandler can only be used on master");
    return;
  }
  // Null removes the handler, and lines then go to standard error.
  handler = installed;
}

void zt_set_colormessage(const char* text) {
  ModuleScope scope(MOD_MSG);
  if (text == nullptr) text = "";
  // Unknown letters are reported once the colour lock is released: the
  // warning itself may be written to standard error, which takes the lock.
  std::string unknown;
  {
    std::lock_guard<std::mutex> hold(color_mutex);
    set_colors(text, &unknown);
  }
  for (char letter : unknown) zt_nwarning(18, "unknown color '%c', expected [.rgbcmyk]", letter);
}

void msg_color_state(int* on, OsColor table[8]) {
  // The switch and the table are copied under one lock, so they belong to the same setting.
  std::lock_guard<std::mutex> hold(color_mutex);
  *on = colors_on ? 1 : 0;
  std::memcpy(table, color_table, sizeof color_table);
}

const char* msg_strerror_code(int code) {
  // The buffer belongs to the calling thread, and its next error text overwrites it; copy the
  // result to keep it. A system text that leaves fewer than 14 bytes spare is replaced by a short
  // notice.
  char* buffer = const_cast<char*>(error_buffer());
  std::size_t length = os_error_text(code, buffer, kErrorTextSize);
  if (length == 0) std::snprintf(buffer, kErrorTextSize, "unknown error code %d, check Win32 manual", code);
  else if (length + 14 > kErrorTextSize) std::snprintf(buffer, kErrorTextSize, "text for error code %d is too long", code);
  return buffer;
}

// Call it before anything else that may change the system's last error.
const char* zt_strerror() { return msg_strerror_code(os_last_error()); }

void msg_set_relay(int on) { relay_on = on ? 1 : 0; }

int msg_relay() { return relay_on.load(); }

void msg_verbosity_record(std::int32_t* record) {
  // The caller's buffer must hold kMsgVerbosityRecordSize bytes. Word 0 is the kind, word 1 the
  // verbosity and the masks start at word 16; words 2 to 15 stay zero.
  std::memset(record, 0, kMsgVerbosityRecordSize);
  record[0] = 2;
  record[1] = verbosity.load();
  for (int m = 0; m < MOD_COUNT; ++m) record[16 + m] = static_cast<std::int32_t>(subverbosity[m].load());
}

void msg_send_verbosity(int host) {
  const LibHooks& hooks = lib_hooks();
  // Without a hook there is nobody to send to, and the call does nothing.
  if (hooks.verbosity_send == nullptr) return;
  std::int32_t record[kMsgVerbosityRecordSize / 4];
  msg_verbosity_record(record);
  hooks.verbosity_send(host, record, kMsgVerbosityRecordSize);
}

int lib_message_handler(void* data, int size, int swap) {
  ModuleScope scope(MOD_LIB);
  if (data == nullptr || size < 4) return 0;
  std::int32_t kind;
  // Copied rather than read through a cast, as the data need not be aligned for an integer. The
  // kind is swapped by itself first because it decides how the rest is laid out.
  std::memcpy(&kind, data, sizeof kind);
  if (swap) lib_swap32_array(&kind, 1);
  if (kind == 1) {
    if (size < kMsgRecordHeader + 1) return 0;
    MsgLogRecord record{};
    // A longer message is cut to the record, and the rest of a shorter one stays zero.
    std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(size), sizeof record - 1);
    std::memcpy(&record, data, copied);
    if (swap && !lib_swap_layout_len(&record, copied, "5i")) return 0;
    // The sender's terminators are not relied on; output_line reads both fields as strings.
    record.prefix[sizeof record.prefix - 1] = '\0';
    record.text[sizeof record.text - 1] = '\0';
    // The false keeps a line that has been relayed here from being relayed again.
    output_line(record, false);
    return 1;
  }
  if (kind == 2) {
    std::int32_t words[kMsgVerbosityRecordSize / 4] = {};
    std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(size), sizeof words);
    std::memcpy(words, data, copied);
    if (swap && !lib_swap_layout_len(words, copied, "70i")) return 0;
    // At least 71 words, 284 bytes, must have come before any setting is changed, so a short
    // record has no effect.
    if (copied < 71 * sizeof(std::int32_t)) return 0;
    verbosity = words[1];
    // Marks the masks as set, so a later zt_set_subverbosity for one module does not reset the
    // received ones to the default.
    subverbosity_defaults_set = true;
    for (int m = 0; m < MOD_COUNT; ++m) subverbosity[m] = static_cast<std::uint32_t>(words[16 + m]);
    // Has an effect on the master only, which passes the new settings on to the other hosts.
    broadcast_verbosity();
    return 1;
  }
  return 0;
}

const char* msg_default_log_path() {
  // The path is built once and not changed afterwards, so the returned pointer stays valid while
  // the process runs. An empty variable counts as unset and the next choice is tried.
  std::call_once(default_log_once, [] {
    const char* directory = std::getenv("temp");
    if (directory == nullptr || directory[0] == '\0') directory = std::getenv("TMPDIR");
    if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
    default_log_path = std::string(directory) + "/orvlib.log";
  });
  return default_log_path.c_str();
}
