/*
 * Process, console, file and drive-table services built on POSIX calls. Colours and the error-text
 * lookup are plain translations, while the drive table is shared state guarded by a mutex. Files
 * are opened first and then checked through the descriptor, so the checks apply to the very file
 * that is used. A child started by os_spawn_with_stdin has to be collected through os_wait_process
 * or os_kill_process, or it stays behind as a zombie. Result conventions differ between functions,
 * so check each one before relying on it.
 */
#include "os/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
struct Drive {
  OsDriveKind kind = OS_DRIVE_NONE;
  char path[kOsDrivePathSize] = {};
};
// Guarded by drive_mutex, so that a kind and its path are read and changed together.
Drive drives[kOsDriveCount];
std::mutex drive_mutex;

const char* ansi_sequence(OsColor color) {
  switch (color) {
    case OS_COLOR_RED: return "\033[91m";
    case OS_COLOR_GREEN: return "\033[92m";
    case OS_COLOR_BLUE: return "\033[94m";
    case OS_COLOR_CYAN: return "\033[96m";
    case OS_COLOR_MAGENTA: return "\033[95m";
    case OS_COLOR_YELLOW: return "\033[93m";
    case OS_COLOR_GREY: return "\033[90m";
    case OS_COLOR_WHITE: return "\033[97m";
    case OS_COLOR_DEFAULT: break;
  }
  return "\033[0m";
}
}  // namespace

int os_last_error() { return errno; }

void os_set_last_error(int code) { errno = code; }

std::size_t os_error_text(int code, char* buffer, std::size_t size) {
  char text[512];
  // The GNU form returns a pointer that may or may not be the buffer.
  const char* message = strerror_r(code, text, sizeof text);
  // For a code it does not know the C library makes up "Unknown error N".
  static const char kUnknown[] = "Unknown error";
  if (message == nullptr || message[0] == '\0' || std::strncmp(message, kUnknown, sizeof kUnknown - 1) == 0) return 0;
  // The full length is returned even when the copy is cut: "No such file or directory" with size 5
  // stores "No s" and returns 25. A size of 0 leaves the buffer untouched.
  std::size_t length = std::strlen(message);
  if (size > 0) {
    std::size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, message, copied);
    buffer[copied] = '\0';
  }
  return length;
}

int os_stderr_open() { return fcntl(STDERR_FILENO, F_GETFD) != -1 ? 1 : 0; }

int os_stderr_is_terminal() {
  if (!isatty(STDERR_FILENO)) return 0;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") != 0 ? 1 : 0;
}

void os_stderr_set_color(OsColor color) { std::fputs(ansi_sequence(color), stderr); }

void os_stderr_restore_color() { std::fputs(ansi_sequence(OS_COLOR_DEFAULT), stderr); }

int os_process_id() { return static_cast<int>(getpid()); }

OsDriveKind os_drive_info(int index, char path[kOsDrivePathSize]) {
  path[0] = '\0';
  if (index < 0 || index >= kOsDriveCount) return OS_DRIVE_NONE;
  std::lock_guard<std::mutex> hold(drive_mutex);
  std::memcpy(path, drives[index].path, kOsDrivePathSize);
  return drives[index].kind;
}

void os_drive_set(int index, OsDriveKind kind, const char* path) {
  if (index < 0 || index >= kOsDriveCount) return;
  std::lock_guard<std::mutex> hold(drive_mutex);
  Drive& drive = drives[index];
  // A null path clears the entry whatever kind was passed.
  drive.kind = path != nullptr ? kind : OS_DRIVE_NONE;
  drive.path[0] = '\0';
  if (drive.kind != OS_DRIVE_NONE) std::snprintf(drive.path, kOsDrivePathSize, "%s", path);
}

int os_run_command(const char* command) {
  // Buffered output is written out first, so that it appears ahead of what the command prints.
  std::fflush(nullptr);
  int status = std::system(command);
  // A command shell ended by a signal has no exit status and gives -1, the same as a failure to
  // start.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void os_exit(int status) {
  // _Exit runs no atexit handlers or static destructors and need not flush streams, so the flush
  // is done here.
  std::fflush(nullptr);
  std::_Exit(status);
}

int os_append_private(const char* path, const char* data, std::size_t size) {
  // Not blocking on open: a FIFO planted in place of the file must not hang
  // the writer; only a regular file of this account is written.
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return 0;
  struct stat info {};
  // The descriptor is examined, not the path, so swapping the file after the open cannot change
  // what gets written. O_NOFOLLOW has already refused a symbolic link as the last path component.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return 0;
  }
  std::size_t written = 0;
  // write may accept part of the data, so the loop continues from where it stopped. A failure
  // midway returns 0 but leaves the bytes already appended in the file.
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fd);
  return written == size ? 1 : 0;
}

std::FILE* os_open_own_file(const char* path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return nullptr;
  }
  // From here the stream owns the descriptor and fclose closes it; if no stream could be made, it
  // is closed by hand.
  std::FILE* stream = fdopen(fd, "rb");
  if (!stream) close(fd);
  return stream;
}

int os_list_directory(const char* dir, const char* pattern, void (*visit)(const char* name, void* data),
                      void* data) {
  DIR* stream = opendir(dir);
  if (stream == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // FNM_PERIOD makes a leading dot match only a literal dot, so "*" passes over ".profile".
    if (fnmatch(pattern, entry->d_name, FNM_PERIOD) != 0) continue;
    ++count;
    // The name lives in the directory stream's storage, so a visitor that wants to keep it must
    // copy it.
    visit(entry->d_name, data);
  }
  closedir(stream);
  return count;
}

// Unlike most functions here, 0 means success and any other value is the error code.
int os_remove_file(const char* path) { return unlink(path) == 0 ? 0 : errno; }

int os_process_alive(int pid) {
  // kill gives 0 and negative numbers a different meaning, addressing process groups instead of
  // one process.
  if (pid <= 0) return 0;
  // EPERM: the process exists but belongs to someone else.
  return kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}

OsFileKind os_file_kind(const char* path, int* owned) {
  struct stat info {};
  if (owned) *owned = 0;
  // lstat does not follow links, so a symbolic link is reported as a link and owned refers to the
  // link itself.
  if (lstat(path, &info) != 0) return OS_FILE_MISSING;
  if (owned) *owned = info.st_uid == geteuid() ? 1 : 0;
  if (S_ISLNK(info.st_mode)) return OS_FILE_LINK;
  return S_ISREG(info.st_mode) ? OS_FILE_REGULAR : OS_FILE_OTHER;
}

int os_stdin_is_socket() {
  struct stat info {};
  // -1 tells a closed standard input apart from an open one that is not a stream socket.
  if (fstat(0, &info) != 0) return errno == EBADF ? -1 : 0;
  if (!S_ISSOCK(info.st_mode)) return 0;
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(0, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM ? 1 : 0;
}

int os_set_signal_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  // No SA_RESTART is set, so a blocking call interrupted by this handler can fail with EINTR.
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return sigaction(signal_number, &action, nullptr) == 0 ? 1 : 0;
}

int os_spawn_with_stdin(const char* path, char* const argv[], int stdin_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate becomes descriptor 0 in the child; the caller's stdin_fd stays open and remains
  // the caller's to close.
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

int os_wait_process(int pid, int timeout_ms, int* status) {
  // Polls every 10 ms, so the timeout is rounded up: 25 ms gives checks at 0, 10, 20 and 30 before
  // giving up.
  for (int waited = 0;; waited += 10) {
    int raw = 0;
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    // A child ended by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
    if (done == pid) {
      *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return 1;
    }
    if (done < 0 || waited >= timeout_ms) return 0;
    usleep(10000);
  }
}

void os_kill_process(int pid) {
  kill(pid, SIGKILL);
  int raw = 0;
  // Collects the killed child so that no zombie remains.
  waitpid(pid, &raw, 0);
}
