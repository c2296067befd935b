// Process-level facilities: system errors, standard error and its colours,
// the process id, the drive table, commands, process exit and private
// append-only log files.
#pragma once

#include <cstddef>
#include <cstdio>

/// The calling thread's last system error code.
int os_last_error();

/// Sets the calling thread's last system error code.
void os_set_last_error(int code);

/// Copies the system's text for error `code` into `buffer` (at most size - 1
/// characters, no line end). Result: the full length of the text, or 0 when
/// the system has no text for the code.
std::size_t os_error_text(int code, char* buffer, std::size_t size);

/// 1 when standard error is open, else 0.
int os_stderr_open();

/// 1 when standard error is a terminal that understands colours, else 0.
int os_stderr_is_terminal();

/// Console colours (the bright ones), as the engine's messages use them.
enum OsColor { OS_COLOR_DEFAULT, OS_COLOR_RED, OS_COLOR_GREEN, OS_COLOR_BLUE, OS_COLOR_CYAN,
               OS_COLOR_MAGENTA, OS_COLOR_YELLOW, OS_COLOR_GREY, OS_COLOR_WHITE };

/// Switches the colour of what follows on standard error (ANSI sequences).
void os_stderr_set_color(OsColor color);

/// Restores the terminal's own colour on standard error.
void os_stderr_restore_color();

/// The process id.
int os_process_id();

/// Entries of the drive table: one per letter A-Z.
inline constexpr int kOsDriveCount = 26;
inline constexpr std::size_t kOsDrivePathSize = 512;

/// Kind of a drive in the drive table.
enum OsDriveKind { OS_DRIVE_NONE, OS_DRIVE_FIXED, OS_DRIVE_NETWORK };

/// Reads drive `index` (0 is A). Out: `path` (root of a fixed drive, universal
/// name of a network drive's resource, empty otherwise; at most
/// kOsDrivePathSize - 1 characters). Result: the drive's kind. POSIX has no
/// drive letters: every entry is empty unless a test filled it.
OsDriveKind os_drive_info(int index, char path[kOsDrivePathSize]);

/// Test switch: sets drive `index` to `kind` and `path`; OS_DRIVE_NONE clears it.
void os_drive_set(int index, OsDriveKind kind, const char* path);

/// Runs `command` through the system's command processor (/bin/sh -c) and
/// waits for it. Result: its exit status, or -1 when it could not be run.
int os_run_command(const char* command);

/// Ends the process at once with `status`, after flushing the C streams.
[[noreturn]] void os_exit(int status);

/// Appends `size` bytes to the file `path`, creating it readable and writable
/// by the owner only; a symbolic link in its place is not followed, anything
/// but a regular file of this account is refused, and the permissions of an
/// existing file are left alone. Result: 1 when written.
int os_append_private(const char* path, const char* data, std::size_t size);

/// Opens `path` for binary reading when it is a regular file of this account;
/// a symbolic link in its place is not followed. Result: the stream, or null
/// (the system error code set).
std::FILE* os_open_own_file(const char* path);

/// Calls `visit` (name, user data) for every entry of directory `dir` whose
/// name matches `pattern` ("*" any run of characters, "?" any one; "." and
/// ".." never). Result: the number of matching entries, -1 when the
/// directory cannot be read.
int os_list_directory(const char* dir, const char* pattern, void (*visit)(const char* name, void* data),
                      void* data);

/// Removes the file `path` (a link itself, never its target). Result: 0, or
/// the system error code (ENOENT when it does not exist).
int os_remove_file(const char* path);

/// 1 while process `pid` exists (also when it belongs to another account and
/// cannot be signalled), 0 when it is gone.
int os_process_alive(int pid);

/// Kind of a directory entry, read without following links.
enum OsFileKind { OS_FILE_MISSING, OS_FILE_REGULAR, OS_FILE_LINK, OS_FILE_OTHER };

/// Kind of `path` (a link is OS_FILE_LINK, not its target's kind). Out:
/// `owned` (or null) 1 when the entry belongs to the current account.
OsFileKind os_file_kind(const char* path, int* owned);

/// 1 when standard input is a TCP socket, -1 when the process has no
/// standard input (descriptor 0 closed), else 0.
int os_stdin_is_socket();

/// Installs `handler` for signal `signal_number`. Result: 1, or 0.
int os_set_signal_handler(int signal_number, void (*handler)(int));

/// Starts program `path` with arguments `argv` (null-terminated, argv[0]
/// first) and descriptor `stdin_fd` as its standard input. Result: the
/// process id, or -1.
int os_spawn_with_stdin(const char* path, char* const argv[], int stdin_fd);

/// Waits at most `timeout_ms` for process `pid` to end. Out: `status` its
/// exit status (128 + signal when killed). Result: 1 ended, 0 still running.
int os_wait_process(int pid, int timeout_ms, int* status);

/// Ends process `pid` at once and reaps it.
void os_kill_process(int pid);
