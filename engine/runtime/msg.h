// Numbered messages with levels, the verbosity masks, the output cascade
// (log file, relay, handler, standard error) and the fatal exit.
//
// Environment: ZT_LOGFILE names the log file; when it is unset (or empty) the
// fatal lines go to the default log, "orvlib.log" in the directory named by
// `temp`, else TMPDIR, else /tmp. Log files are created readable and writable
// by the owner only and a symbolic link in their place is not followed; a line
// the log file refuses goes on to the other outputs.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "os/process.h"

/// Message levels: bits of the verbosity mask.
enum MessageLevel : int {
  MSG_FATAL = 1, MSG_ERROR = 2, MSG_WARNING = 4, MSG_INFO = 8,
  MSG_PROGRESS = 16, MSG_DEBUG = 32, MSG_VDEBUG = 64
};

/// Subverbosity categories.
enum MessageCategory : std::uint32_t {
  MSGCAT_PHASE = 0x1, MSGCAT_PROGRESS = 0x2, MSGCAT_VPROGRESS = 0x4, MSGCAT_TIME = 0x8,
  MSGCAT_SCENE = 0x10, MSGCAT_MEMORY = 0x20, MSGCAT_RENDER = 0x40, MSGCAT_VRENDER = 0x80,
  MSGCAT_RESOURCES = 0x100, MSGCAT_NETWORK = 0x200, MSGCAT_FILES = 0x400, MSGCAT_DEBUG = 0x800,
  MSGCAT_MSGCODE = 0x1000, MSGCAT_MSGTRANS = 0x2000, MSGCAT_TESSELLATE = 0x4000,
  MSGCAT_DEFAULT = 0x107F
};

/// Characters of text per printed line; longer texts continue on further lines.
inline constexpr int kMsgChunkLength = 1313;

/// A printed line as it is relayed: kind 1, little-endian unless swapped.
struct MsgLogRecord {
  std::int32_t kind;         ///< 1 log line
  std::int32_t level;        ///< level bit
  std::int32_t number;       ///< message number
  std::int32_t world;        ///< world, session, transaction of the sender
  std::int32_t session;
  std::int32_t transaction;
  char prefix[40];           ///< NUL-terminated prefix text
  char text[1320];           ///< NUL-terminated text with its chunk marks
};
static_assert(sizeof(MsgLogRecord) == 1384);

/// Offset of the text in a MsgLogRecord; a relayed record is this + text length + 1 bytes.
inline constexpr int kMsgRecordHeader = 64;

/// Size of the verbosity record (kind 2): kind, verbosity, 14 zero words, the
/// 55 subverbosities in words 16-70, the rest zero.
inline constexpr int kMsgVerbosityRecordSize = 1384;

/// Handler of printed lines: (level bit, whole line "prefix: text", text, number).
using MsgHandler = int (*)(int level, const char* line, const char* text, int number);

/// Print a message of the level with code 0 (printf-style).
[[noreturn]] void zt_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_vdebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Print a message of the level with message code `code`.
[[noreturn]] void zt_nfatal(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zt_nerror(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zt_nwarning(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Prints one message: filters by the verbosity (fatal always passes), numbers
/// it, cuts it into lines and sends them to the output; a fatal message ends
/// the process with status 1.
void msg_print(int level, const char* word, int code, const char* format, va_list args);

/// The message number of code `code` at `level` raised in module `module`.
int msg_number(int level, int module, int code);

/// Global verbosity mask (starts at 7).
int zt_get_verbosity();

/// Sets the verbosity; on the master it then sends it to all connected hosts.
void zt_set_verbosity(int mask);

/// Subverbosity of `module` (0 until defaults are set).
std::uint32_t zt_get_subverbosity(int module);

/// Sets `module`'s subverbosity, or every module's for 0, after first setting
/// all to the default 0x107F when that was never done; on the master it then
/// sends the verbosity record to all connected hosts.
void zt_set_subverbosity(int module, std::uint32_t mask);

/// Parses a comma-separated category list ("default,-msgcode", "3,~0") into
/// `*mask`. Result: 1, or 0 with error 48 (and mask 0) for an unknown word.
int zt_parse_subverbosity(std::uint32_t* mask, const char* text);

/// Installs the line handler; only on the master (host 0 or -1), elsewhere
/// error 36 and nothing is installed.
void zt_errorhandler(MsgHandler handler);

/// Sets the colours of standard error lines ("off", "on", or 8 letters of
/// ".rgbcmyk" for the seven levels and the default).
void zt_set_colormessage(const char* text);

/// Current colour state. Out: `on` (1 when colours are on), `table` (8 entries).
void msg_color_state(int* on, OsColor table[8]);

/// Text of the calling thread's last system error, in its thread buffer.
const char* zt_strerror();

/// Text of system error `code`, in the calling thread's buffer.
const char* msg_strerror_code(int code);

/// Switches relaying of lines to the master on or off.
void msg_set_relay(int on);

/// 1 while relaying is on.
int msg_relay();

/// The LIB module's network-message handler: kind 1 prints a relayed line,
/// kind 2 sets the verbosities. `swap` is nonzero when the sender's byte
/// order differs. Records shorter than their layout are ignored.
/// Result: 1 when the record was used, else 0.
int lib_message_handler(void* record, int size, int swap);

/// Sends the verbosity record to `host` (-1 all connected hosts).
void msg_send_verbosity(int host);

/// Builds the verbosity record into `record` (kMsgVerbosityRecordSize bytes).
void msg_verbosity_record(std::int32_t* record);

/// The log file a fatal line is appended to outside log mode.
const char* msg_default_log_path();
