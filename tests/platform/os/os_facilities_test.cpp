/*
 * Checks the operating system layer against the running system: thread-local keys, memory, clocks,
 * files, directories and processes. Where a real failure is hard to provoke, a test asks the layer
 * to refuse its next calls; where real time would get in the way, it installs a hook and takes it
 * out again. The file tests work in a fresh directory under /tmp and remove it at their end. Calls
 * that replace standard input or end the process run inside death tests, so the test program
 * itself keeps going.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/heap.h"
#include "os/process.h"
#include "os/thread.h"
#include "os/time.h"
#include "os/vm.h"

namespace {

TEST(ThreadLocalSlot, EachThreadSeesItsOwnValue) {
  OsTlsKey key;
  ASSERT_EQ(os_tls_create(&key), 1);
  int mine = 1, theirs = 2;
  EXPECT_EQ(os_tls_get(&key), nullptr);
  EXPECT_EQ(os_tls_set(&key, &mine), 1);
  std::thread([&] {
    // The main thread has already stored its value, so a null here shows that a new thread starts
    // with an empty slot.
    EXPECT_EQ(os_tls_get(&key), nullptr);
    os_tls_set(&key, &theirs);
    EXPECT_EQ(os_tls_get(&key), &theirs);
  }).join();
  EXPECT_EQ(os_tls_get(&key), &mine);
  os_tls_delete(&key);
  EXPECT_EQ(os_tls_set(&key, &mine), 0) << "a deleted key reports failure";
  EXPECT_EQ(os_tls_get(&key), nullptr);
}

TEST(Heap, RefusesTheNumberOfCallsAsked) {
  // The counter is not reset by this test, so only its growth by two is compared.
  long refused = os_heap_refused_calls();
  // Both entry points draw on the same count: one allocation and one reallocation use up the two
  // refusals, and the third call succeeds.
  os_heap_refuse_next(2);
  EXPECT_EQ(os_heap_allocate(16), nullptr);
  EXPECT_EQ(os_heap_reallocate(nullptr, 16), nullptr);
  void* block = os_heap_allocate(16);
  EXPECT_NE(block, nullptr);
  os_heap_free(block);
  EXPECT_EQ(os_heap_refused_calls(), refused + 2);
  EXPECT_EQ(os_heap_refuse_next(0), 0);
}

// Kept at namespace level because RecordSleep receives only the milliseconds and has nowhere else
// to leave the total.
unsigned slept = 0;
void RecordSleep(unsigned ms) { slept += ms; }

std::int64_t FixedClock() { return 42; }

TEST(Clocks, SleepHookClockHookAndCounters) {
  // With the hook in place the request for 2000 ms is recorded instead of slept, so the test does
  // not wait.
  OsSleepHook previous = os_set_sleep_hook(RecordSleep);
  os_sleep_ms(2000);
  EXPECT_EQ(slept, 2000u);
  os_set_sleep_hook(previous);
  // Setting a hook gives back the one before it: null at first, then FixedClock when it is taken
  // out.
  EXPECT_EQ(os_set_clock_hook(FixedClock), nullptr);
  EXPECT_EQ(os_wall_seconds(), 42);
  EXPECT_EQ(os_set_clock_hook(nullptr), FixedClock);
  EXPECT_GT(os_wall_seconds(), 1600000000) << "the real clock, after 2020";
  std::int64_t a = os_monotonic_count();
  EXPECT_GE(os_monotonic_count(), a);
  EXPECT_GT(os_monotonic_frequency(), 0);
  std::uint64_t filetime = 0;
  ASSERT_EQ(os_system_filetime(&filetime), 1);
  // A FILETIME counts 100 ns steps from 1601, so the limit is the 11,644,473,600 seconds up to
  // 1970 times 10,000,000.
  EXPECT_GT(filetime, 116444736000000000ull) << "after 1970";
  EXPECT_GE(os_process_cpu_seconds(), 0.0);
  // Twenty characters and the terminator fill the array exactly.
  char text[21];
  os_local_time_text(text);
  EXPECT_EQ(std::strlen(text), 20u);
  EXPECT_EQ(text[2] == ' ' || text[3] == ' ', true);
  EXPECT_EQ(text[9], ':');
}

TEST(VirtualMemory, MapsZeroedRegionsAndHonoursRefusals) {
  auto* region = static_cast<unsigned char*>(os_vm_map(65536));
  ASSERT_NE(region, nullptr);
  // The last byte is read to show that the region is mapped, and zeroed, over its full length.
  EXPECT_EQ(region[65535], 0);
  region[0] = 1;
  EXPECT_EQ(os_vm_unmap(region, 65536), 1);
  os_vm_refuse_next(1);
  EXPECT_EQ(os_vm_map(65536), nullptr);
  char reason[256];
  // The error code is read straight after the refused mapping, before another system call could
  // replace it.
  EXPECT_GT(os_error_text(os_last_error(), reason, sizeof reason), 0u);
  EXPECT_EQ(os_error_text(987654, reason, sizeof reason), 0u) << "a code the system has no text for";
}

TEST(Files, MappingsWriteThroughAndPrivateAppendsRefuseLinks) {
  // mkdtemp writes the final name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char dir[] = "/tmp/os_facilities_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string data = std::string(dir) + "/data";
  int fd = open(data.c_str(), O_RDWR | O_CREAT, 0600);
  // Mapping a file does not lengthen it, and touching a page beyond its end raises SIGBUS, so the
  // file gets its 4096 bytes first.
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  auto* view = static_cast<char*>(os_map_file(fd, 4096, 1));
  ASSERT_NE(view, nullptr);
  view[0] = 'q';
  EXPECT_EQ(os_unmap_file(view, 4096), 1);
  char first = 0;
  // Reading through the descriptor shows that the byte reached the file and did not stay in a
  // private copy of the page.
  EXPECT_EQ(pread(fd, &first, 1, 0), 1);
  EXPECT_EQ(first, 'q');
  close(fd);

  std::string log = std::string(dir) + "/log";
  EXPECT_EQ(os_append_private(log.c_str(), "a\n", 2), 1);
  EXPECT_EQ(os_append_private(log.c_str(), "b\n", 2), 1);
  struct stat info {};
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone. The size below is two appends of two bytes.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 4);
  std::string link = std::string(dir) + "/link";
  ASSERT_EQ(symlink(log.c_str(), link.c_str()), 0);
  EXPECT_EQ(os_append_private(link.c_str(), "c\n", 2), 0);
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 4) << "nothing was written through the link";
  std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(os_append_private(fifo.c_str(), "d\n", 2), 0) << "refused at once, not waiting for a reader";
  // rmdir removes only an empty directory, so every entry goes first.
  unlink(fifo.c_str());
  unlink(link.c_str());
  unlink(log.c_str());
  unlink(data.c_str());
  rmdir(dir);
}

TEST(Files, DirectoryListingRemovalKindsAndLiveProcesses) {
  char dir[] = "/tmp/os_listing_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base(dir);
  // Three of the five entries match the pattern below. c.txt has another ending, and the star does
  // not match the leading dot of .hidden.ztswap; the link added next counts by its own name.
  for (const char* name : {"1-a.ztswap", "2-b.ztswap", "c.txt", ".hidden.ztswap"})
    ASSERT_EQ(os_append_private((base + "/" + name).c_str(), "x", 1), 1);
  ASSERT_EQ(symlink((base + "/c.txt").c_str(), (base + "/3-link.ztswap").c_str()), 0);
  std::vector<std::string> seen;
  auto collect = [](const char* name, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(name); };
  EXPECT_EQ(os_list_directory(dir, "*.ztswap", collect, &seen), 3);
  // A directory is read in no fixed order, so the names are sorted before they are compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"1-a.ztswap", "2-b.ztswap", "3-link.ztswap"}));
  // A directory that cannot be opened gives -1, which keeps it apart from one without matches.
  EXPECT_EQ(os_list_directory((base + "/missing").c_str(), "*", collect, &seen), -1);

  int owned = 0;
  EXPECT_EQ(os_file_kind((base + "/1-a.ztswap").c_str(), &owned), OS_FILE_REGULAR);
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(os_file_kind((base + "/3-link.ztswap").c_str(), nullptr), OS_FILE_LINK);
  EXPECT_EQ(os_file_kind(dir, nullptr), OS_FILE_OTHER);
  EXPECT_EQ(os_file_kind((base + "/missing").c_str(), &owned), OS_FILE_MISSING);

  std::FILE* own = os_open_own_file((base + "/c.txt").c_str());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::fgetc(own), 'x');
  std::fclose(own);
  EXPECT_EQ(os_open_own_file((base + "/3-link.ztswap").c_str()), nullptr) << "the link is not followed";
  EXPECT_EQ(os_open_own_file(dir), nullptr);
  EXPECT_EQ(os_remove_file((base + "/3-link.ztswap").c_str()), 0);
  EXPECT_EQ(os_file_kind((base + "/c.txt").c_str(), nullptr), OS_FILE_REGULAR) << "the link's target stays";
  // The result is an errno value, with 0 for success, so removing the same name again gives
  // ENOENT.
  EXPECT_EQ(os_remove_file((base + "/3-link.ztswap").c_str()), ENOENT);

  EXPECT_EQ(os_process_alive(os_process_id()), 1);
  EXPECT_EQ(os_process_alive(1), 1) << "init lives, even where it cannot be signalled";
  // The child leaves through _exit, which skips the exit handlers and stdio buffers copied from
  // the parent. It must be reaped before the check, because a zombie still occupies its process
  // id.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(os_process_alive(child), 0);
  std::filesystem::remove_all(dir);
}

TEST(Process, DrivesCommandsAndIdentity) {
  char path[kOsDrivePathSize];
  for (int i = 0; i < kOsDriveCount; ++i) EXPECT_EQ(os_drive_info(i, path), OS_DRIVE_NONE);
  os_drive_set(25, OS_DRIVE_NETWORK, "//host/share");
  EXPECT_EQ(os_drive_info(25, path), OS_DRIVE_NETWORK);
  EXPECT_STREQ(path, "//host/share");
  os_drive_set(25, OS_DRIVE_NONE, nullptr);
  EXPECT_EQ(os_drive_info(25, path), OS_DRIVE_NONE);
  EXPECT_EQ(os_drive_info(26, path), OS_DRIVE_NONE);
  EXPECT_EQ(os_run_command("true"), 0);
  // The result is the command's own exit code, not the raw wait status, which carries that code in
  // a higher byte.
  EXPECT_EQ(os_run_command("exit 3"), 3);
  EXPECT_EQ(os_process_id(), static_cast<int>(getpid()));
  EXPECT_EQ(os_stderr_open(), 1);
}

// The standard input kinds as a child process sees them: 1 socket, 0
// anything else, -1 none.
int stdin_kind_with(int fd) {
  // Either branch changes descriptor 0 for the whole process, so this is called only inside the
  // child of a death test.
  if (fd < 0) close(0);
  else dup2(fd, 0);
  return os_stdin_is_socket();
}

TEST(ProcessDeathTest, StandardInputIsASocketNothingElseOrMissing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int socket_fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket_fds), 0);
  // An exit status cannot be negative, so 2 is added to the kind: the pipe gives 0 + 2 = 2, a
  // closed input -1 + 2 = 1 and the socket 1 + 2 = 3.
  EXPECT_EXIT(os_exit(stdin_kind_with(pipe_fds[0]) + 2), ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(os_exit(stdin_kind_with(-1) + 2), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(os_exit(stdin_kind_with(socket_fds[0]) + 2), ::testing::ExitedWithCode(3), "");
  for (int fd : {pipe_fds[0], pipe_fds[1], socket_fds[0], socket_fds[1]}) close(fd);
}

// The statement runs in a child process, and the empty pattern accepts whatever it prints to
// standard error.
TEST(ProcessDeathTest, ExitEndsWithTheStatus) {
  EXPECT_EXIT(os_exit(7), ::testing::ExitedWithCode(7), "");
}

}  // namespace
