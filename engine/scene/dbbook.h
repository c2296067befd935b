// Books: growable arrays of fixed-size lines kept in the scene database. A
// book (type 31) owns up to 31 pages (type 32), each 1.5 times as large as
// the one before; free lines are threaded through their first int32, used
// lines are marked in each page's bitmap, and a line keeps its number for
// its whole life.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/scncall1.h"

inline constexpr int kBookMaxPages = 31;
inline constexpr int kBookLayoutSize = 16;
inline constexpr int kBookDefaultFirstLines = 512;

/// The book record.
struct SceneBook {
  std::int32_t reserved;         ///< -1 when made
  std::int32_t pages;            ///< 0-31
  std::int32_t first_lines;      ///< lines in page 0
  std::int32_t line_size;        ///< bytes per line
  std::int32_t free_head;        ///< first free line; not below the capacity: none
  std::int32_t highest_used;     ///< -1 when no line is used
  char layout[kBookLayoutSize];  ///< byte-swap layout of one line ("" all 4-byte words)
  Tag next;                      ///< next book of a chain (owned)
  Tag page_tags[kBookMaxPages];
  void* page_data[kBookMaxPages];  ///< filled on first use; not part of the stored state
};
static_assert(sizeof(SceneBook) == 416 && offsetof(SceneBook, layout) == 24);
static_assert(offsetof(SceneBook, next) == 40 && offsetof(SceneBook, page_tags) == 44);
static_assert(offsetof(SceneBook, page_data) == 168);
/// The first 48 bytes; 30 further int32 follow.
inline constexpr const char* kBookLayout = "5i15cii";

/// The page record; the lines and then the used bitmap follow.
struct ScenePage {
  char layout[kBookLayoutSize];
  std::int32_t lines;
  std::int32_t line_size;
};
static_assert(sizeof(ScenePage) == 24);

/// Bytes of a page.
inline constexpr long scene_page_size(long lines, long line_size) { return 24 + lines * line_size + (lines + 7) / 8; }

/// Allocates a line (zero-filled). Out: `number` (or null). Result: the
/// line, null when the book has all its pages full.
void* zt_scene_book_allocate_line(SceneBook* book, int* number);
/// Returns line `number` to the free list (a line not in use is left alone).
void zt_scene_book_release_line(SceneBook* book, int number);
/// Line `number` without a validity check; null past the last page.
void* zt_scene_book_get_line(SceneBook* book, int number);
/// 1 when line `number` is in use.
int zt_scene_book_line_valid(SceneBook* book, int number);
/// Highest used line + 1.
int zt_scene_book_free_blk_start(SceneBook* book);
/// Lines of all existing pages.
int zt_scene_book_max_lines(SceneBook* book);
/// Lines in use.
int zt_scene_book_no_used_lines(SceneBook* book);
/// Calls `visit` (line, number, user) for every used line in ascending order.
void zt_scene_book_enumerate(SceneBook* book, void (*visit)(void* line, int number, void* user), void* user);
/// Relinks the free list in ascending order.
void zt_scene_book_sort_freelist(SceneBook* book);
/// Moves the used lines to the lowest numbers and deletes emptied pages.
/// Out: `renumber` (or null) a new array (release with zt_mem_int_release)
/// whose entry old = new line for the moved and kept lines; null when no
/// line is used.
void zt_scene_book_compactify(SceneBook* book, int** renumber);
/// Links chain `b` into chain `a` after the book at `position` (1 = a;
/// 0 puts b in front of a). Result: the head.
Tag zt_scene_book_attach(Tag a, Tag b, int position);
/// Unlinks the book after the one at `position`. Result: the head (for
/// position 0 the unlinked book).
Tag zt_scene_book_detach(Tag a, int position);

// Handlers of books and pages (installed by the scene layer).
/// (line size, first-page lines, layout string or null).
void* scene_create_book(Tag* tag, const SceneArgs& args);
/// (lines, line size, layout string or null).
void* scene_create_page(Tag* tag, const SceneArgs& args);
int scene_import_book(DbEntry* entry, int swap);
int scene_import_page(DbEntry* entry, int swap);
/// Releases every page and then the next book.
void scene_book_release_pages(SceneBook* book, int mode);
