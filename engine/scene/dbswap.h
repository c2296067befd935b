// Swap files of database items (module DB): where they live, how an item in
// state 5 is paged back in, how files are removed and how files of dead
// processes are cleaned up; and the timewarp of the LRU stamps.
//
// Nothing here writes swap files. A file is "<dir>/<pid>-<tag>-<type>.ztswap":
// a 64-byte header whose first int32 is the version (1), then the data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/dbutil.h"

inline constexpr int kSwapHeaderSize = 64;
inline constexpr int kSwapVersion = 1;
inline constexpr std::size_t kSwapDirSize = 961;

/// Swap settings and statistics (kilobytes unless said otherwise).
struct DbSwapStatistics {
  int configured;
  std::int32_t limit_kb;  ///< 0 no limit
  std::int64_t disk_kb;   ///< now on disk
  std::int64_t largest_kb;
  std::int64_t page_ins;
  std::int64_t paged_in_kb;
  std::int64_t page_outs;
  std::int64_t paged_out_kb;
  std::int64_t failed_out_kb;
  double page_in_microseconds;
};

/// Configures the swap area: the first call reads ZT_ORV_SWAPDIR (else the
/// registry's "{_ZT_REG_SWAPDIR}", else "/tmp") and ZT_ORV_SWAPLIMIT in MB
/// (else "{_ZT_REG_SWAPLIMIT}", else 0); `dir` (substituted) replaces the
/// directory, a `limit_kb` of 0 or more the limit. Result: 1, 0 while the
/// database is not started.
int db_swap_config(const char* dir, int limit_kb);

/// Reads item `tag`'s swap file back. Result: 1, or 0 after an error (the
/// item is then in state 1 with no data).
int db_swap_page_in(Tag tag);

/// Deletes item `tag`'s swap file and lowers the disk count by its size.
void db_swap_remove(Tag tag);

/// Deletes the swap files of this process and of processes that are gone:
/// only regular files of this account; links and others' files stay.
void db_swap_cleanup();

/// Books a swap file written for an item of `size` bytes (disk and page-out counts).
void db_swap_book_file(int size);

/// The swap file name of `tag` into `out` (`size` bytes).
void db_swap_file_name(char* out, std::size_t size, Tag tag);

/// The current swap directory ("" before configuration).
const char* db_swap_directory();

/// Copy of the settings and statistics.
void db_swap_statistics(DbSwapStatistics* out);

/// Database exit: removes dead swap files and frees the settings.
void db_swap_exit();

/// Restarts the stamp counter at `value` (the timewarp).
void db_restart_stamps(std::uint32_t value);
