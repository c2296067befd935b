// Books and pages: line allocation through a free list threaded through the
// free lines, used bitmaps, compaction and book chains.
#include "scene/dbbook.h"

#include <algorithm>
#include <cstring>

#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/swap.h"

namespace {

// Stores fixed-size lines in pages that grow by half each time and addresses them by one running
// number across all pages. locate turns a number into a page and an index, and line access, the
// used bits and the free list all go through it. Allocation pops free_head and adds a page when
// the list has run out; release pushes the line back. The first four bytes of a free line hold the
// next free number, so a link must be read before its line is cleared. highest_used bounds the
// scans and must name a used line or be -1.
int page_lines(const SceneBook* book, int page) {
  int lines = book->first_lines;
  for (int p = 0; p < page; ++p) lines = lines * 3 / 2;
  return lines;
}

// Also the number the first line of a further page would get: pages of 512, 768 and 1152 lines
// give 2432. A link with this value ends the free list.
int capacity(const SceneBook* book) {
  int total = 0;
  for (int p = 0; p < book->pages; ++p) total += page_lines(book, p);
  return total;
}

// Looks the page up by its tag on first use and keeps the pointer in page_data. That entry must go
// back to null when the page is deleted, or a stale pointer would be returned here.
ScenePage* page_record(SceneBook* book, int page) {
  if (!book->page_data[page]) book->page_data[page] = zt_db_access(book->page_tags[page]);
  return static_cast<ScenePage*>(book->page_data[page]);
}

// Where line `number` lives. Out: `page`, `index`. Result: false past the last page.
bool locate(const SceneBook* book, int number, int* page, int* index) {
  if (number < 0) return false;
  int first = 0;
  for (int p = 0; p < book->pages; ++p) {
    const int lines = page_lines(book, p);
    // With pages of 512 and 768 lines, number 600 is past page 0 and becomes index 88 of page 1.
    if (number < first + lines) {
      *page = p;
      *index = number - first;
      return true;
    }
    first += lines;
  }
  return false;
}

// Index page->lines is allowed too: it gives the byte after the last line, where the used bitmap
// starts.
unsigned char* page_line(ScenePage* page, int index) {
  return reinterpret_cast<unsigned char*>(page + 1) + static_cast<std::size_t>(index) * page->line_size;
}

unsigned char* used_bits(ScenePage* page) { return page_line(page, page->lines); }

// Meaningful only for a free line below the capacity: in a used line these bytes are the caller's
// data, and past the last page the result is null.
std::int32_t* next_free(SceneBook* book, int number) {
  return reinterpret_cast<std::int32_t*>(zt_scene_book_get_line(book, number));
}

// One bit per line, lowest bit first: index 13 is bit 5 of byte 1. Numbers past the last page are
// ignored.
void set_used(SceneBook* book, int number, bool used) {
  int page, index;
  if (!locate(book, number, &page, &index)) return;
  unsigned char* bits = used_bits(page_record(book, page));
  if (used)
    bits[index / 8] |= static_cast<unsigned char>(1u << (index % 8));
  else
    bits[index / 8] &= static_cast<unsigned char>(~(1u << (index % 8)));
}

// Threads lines [from, to) into a list ending at `to`.
void thread_free_lines(SceneBook* book, int from, int to) {
  for (int n = from; n < to; ++n) *next_free(book, n) = n + 1;
}

bool add_page(SceneBook* book) {
  if (book->pages == kBookMaxPages) {
    zt_error("book cannot grow past %d pages", kBookMaxPages);
    return false;
  }
  const int old_capacity = capacity(book), lines = page_lines(book, book->pages);
  Tag page = 0;
  void* data = zt_scene_create(&page, SCENE_PAGE, lines, book->line_size, reinterpret_cast<SceneArg>(book->layout));
  if (!data) return false;
  book->page_tags[book->pages] = page;
  book->page_data[book->pages] = data;
  // The page has to count before its lines are threaded, because locate searches only the first
  // `pages` pages.
  ++book->pages;
  book->free_head = old_capacity;
  thread_free_lines(book, old_capacity, old_capacity + lines);
  zt_scene_edit_end(page);
  return true;
}

int highest_used_below(SceneBook* book, int number) {
  for (int n = number - 1; n >= 0; --n)
    if (zt_scene_book_line_valid(book, n)) return n;
  return -1;
}

// Takes the free line `number` out of the free list and marks it used.
void* allocate_given_line(SceneBook* book, int number) {
  if (number > book->highest_used) book->highest_used = number;
  set_used(book, number, true);
  const int limit = capacity(book);
  if (book->free_head == number) {
    book->free_head = *next_free(book, number);
  } else {
    // The links run one way, so the predecessor has to be searched from the head. The step limit
    // ends the walk even if the links form a loop.
    for (int n = book->free_head, steps = 0; n >= 0 && n < limit && steps < limit; ++steps) {
      std::int32_t* link = next_free(book, n);
      if (*link == number) {
        *link = *next_free(book, number);
        break;
      }
      n = *link;
    }
  }
  void* line = zt_scene_book_get_line(book, number);
  // Cleared only after the search, which needed this line's link to close the gap.
  std::memset(line, 0, static_cast<std::size_t>(book->line_size));
  return line;
}

SceneBook* book_of(Tag tag) { return tag ? static_cast<SceneBook*>(zt_db_access(tag)) : nullptr; }

// The book at `position` of chain `head` (1 = head), or the last one.
Tag book_at(Tag head, int position) {
  Tag tag = head;
  // A position of 1 or less stays at the head; one past the end stops at the last book.
  for (int p = 1; p < position; ++p) {
    const Tag next = book_of(tag)->next;
    if (!next) break;
    tag = next;
  }
  return tag;
}

// Needs a non-zero head and a chain that ends in 0; on a looped chain this would not return.
Tag last_book(Tag head) {
  Tag tag = head;
  while (const Tag next = book_of(tag)->next) tag = next;
  return tag;
}

}  // namespace

void* scene_create_book(Tag* tag, const SceneArgs& args) {
  const int line_size = static_cast<int>(args.a), first_lines = static_cast<int>(args.b);
  const char* layout = reinterpret_cast<const char*>(args.c);
  // At most 15 characters, which leaves room for the terminator in the strcpy below.
  if (layout && std::strlen(layout) >= kBookLayoutSize) {
    zt_nerror(15, "swap string too long");
    return nullptr;
  }
  if (line_size < 4) {
    zt_error("book lines of %d bytes cannot hold the free list, need at least 4", line_size);
    return nullptr;
  }
  auto* book = static_cast<SceneBook*>(scene_make_or_resize(tag, SCENE_BOOK, sizeof(SceneBook)));
  if (!book) return nullptr;
  *book = SceneBook{};
  book->reserved = -1;
  // A first page of 1 line would never lead to larger ones, since 1 * 3 / 2 is 1; from 2 the sizes
  // run 2, 3, 4, 6.
  book->first_lines = first_lines < 2 ? kBookDefaultFirstLines : first_lines;
  book->line_size = line_size;
  // There is no page yet; -1 makes the first allocation add one.
  book->free_head = -1;
  book->highest_used = -1;
  if (layout) std::strcpy(book->layout, layout);
  return book;
}

void* scene_create_page(Tag* tag, const SceneArgs& args) {
  const int lines = static_cast<int>(args.a), line_size = static_cast<int>(args.b);
  const char* layout = reinterpret_cast<const char*>(args.c);
  auto* page = static_cast<ScenePage*>(
      scene_make_or_resize(tag, SCENE_PAGE, static_cast<int>(scene_page_size(lines, line_size))));
  if (!page) return nullptr;
  page->lines = lines;
  page->line_size = line_size;
  std::memset(page->layout, 0, sizeof page->layout);
  if (layout) std::strncpy(page->layout, layout, kBookLayoutSize - 1);
  return page;
}

int scene_import_book(DbEntry* entry, int swap) {
  if (entry->size != static_cast<int>(sizeof(SceneBook))) {
    zt_error("cannot import book: size %d, expected %d", entry->size, static_cast<int>(sizeof(SceneBook)));
    return 0;
  }
  auto* book = static_cast<SceneBook*>(entry->data);
  if (swap) {
    lib_swap_layout(book, kBookLayout);
    // The layout swap ends with page_tags[0], so the remaining tags start at the second one.
    lib_swap32_array(book->page_tags + 1, kBookMaxPages - 1);
  }
  // Stored pointers mean nothing in this process; null makes page_record look each page up again.
  std::memset(book->page_data, 0, sizeof book->page_data);
  return 1;
}

int scene_import_page(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* page = static_cast<ScenePage*>(entry->data);
  if (entry->size < static_cast<int>(sizeof(ScenePage))) {
    zt_error("cannot import page: size %d is below the header", entry->size);
    return 0;
  }
  // Both counts are swapped first, since the size check and the line loop depend on them.
  lib_swap32_array(&page->lines, 2);
  page->layout[kBookLayoutSize - 1] = '\0';
  // The size must match to the byte before any line is touched: 512 lines of 16 bytes need 24 +
  // 8192 + 64 = 8280.
  if (page->lines < 0 || page->line_size < 0 || scene_page_size(page->lines, page->line_size) != entry->size) {
    zt_error("cannot import page: %d lines of %d bytes do not fit %d bytes", page->lines, page->line_size, entry->size);
    return 0;
  }
  for (int i = 0; i < page->lines; ++i) {
    unsigned char* line = page_line(page, i);
    if (!page->layout[0]) {
      lib_swap32_array(line, page->line_size / 4);
    } else if (!lib_swap_layout_len(line, static_cast<std::size_t>(page->line_size), page->layout)) {
      zt_error("cannot import page: layout \"%s\" does not fit lines of %d bytes", page->layout, page->line_size);
      return 0;
    }
  }
  return 1;
}

void scene_book_release_pages(SceneBook* book, int mode) {
  for (int p = 0; p < book->pages; ++p) {
    book->page_data[p] = nullptr;
    scene_release_ref(&book->page_tags[p], mode);
  }
  book->pages = 0;
  scene_release_ref(&book->next, mode);
}

void* zt_scene_book_allocate_line(SceneBook* book, int* number) {
  // Two values mean an empty list: -1 before the first page, and a number at or above the capacity
  // once the links have run out.
  if (book->free_head < 0 || book->free_head >= capacity(book))
    if (!add_page(book)) return nullptr;
  const int head = book->free_head;
  if (head > book->highest_used) book->highest_used = head;
  set_used(book, head, true);
  if (number) *number = head;
  std::int32_t* line = next_free(book, head);
  // The link lies in the bytes that memset clears next, so it is saved first.
  book->free_head = *line;
  std::memset(line, 0, static_cast<std::size_t>(book->line_size));
  return line;
}

// Pushes the line on the front of the free list, so the next allocation hands out the same number
// again. The link overwrites the first four bytes at once.
void zt_scene_book_release_line(SceneBook* book, int number) {
  // Releasing a line twice would loop the free list.
  if (!zt_scene_book_line_valid(book, number)) return;
  *next_free(book, number) = book->free_head;
  book->free_head = number;
  set_used(book, number, false);
  // Only freeing the top line moves the mark: with 0, 1 and 5 in use, releasing 5 sets it to 1.
  // Releasing the last used line gives -1.
  if (number == book->highest_used) book->highest_used = highest_used_below(book, number);
}

void* zt_scene_book_get_line(SceneBook* book, int number) {
  int page, index;
  if (!locate(book, number, &page, &index)) return nullptr;
  return page_line(page_record(book, page), index);
}

int zt_scene_book_line_valid(SceneBook* book, int number) {
  int page, index;
  if (!book || !locate(book, number, &page, &index)) return 0;
  return (used_bits(page_record(book, page))[index / 8] >> (index % 8)) & 1;
}

int zt_scene_book_free_blk_start(SceneBook* book) { return book->highest_used + 1; }

int zt_scene_book_max_lines(SceneBook* book) { return capacity(book); }

int zt_scene_book_no_used_lines(SceneBook* book) {
  int count = 0;
  // The lambda captures nothing, so it converts to a plain function pointer, and the counter
  // travels through `user`.
  zt_scene_book_enumerate(
      book, [](void*, int, void* user) { ++*static_cast<int*>(user); }, &count);
  return count;
}

void zt_scene_book_enumerate(SceneBook* book, void (*visit)(void* line, int number, void* user), void* user) {
  if (!book || !visit) return;
  // highest_used is read again on every turn, so lines that `visit` releases further on are
  // skipped and lines it allocates further on are visited.
  for (int n = 0; n <= book->highest_used; ++n)
    if (zt_scene_book_line_valid(book, n)) visit(zt_scene_book_get_line(book, n), n, user);
}

// Collects the free numbers, sorts them and writes the links anew: 7, 2, 5 in a book of 512 lines
// becomes 2, 5, 7, 512. The next allocations then take the lowest numbers first.
void zt_scene_book_sort_freelist(SceneBook* book) {
  const int limit = capacity(book);
  int size = 1024, count = 0;
  auto* lines =
      static_cast<int*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(int) * static_cast<std::size_t>(size)));
  for (int n = book->free_head; n >= 0 && n < limit && count < limit; n = *next_free(book, n)) {
    if (count == size) {
      size *= 2;
      lines = static_cast<int*>(
          zt_mem_int_reallocate(__FILE__, __LINE__, lines, sizeof(int) * static_cast<std::size_t>(size)));
    }
    lines[count++] = n;
  }
  std::sort(lines, lines + count);
  for (int i = 0; i < count; ++i) *next_free(book, lines[i]) = i + 1 < count ? lines[i + 1] : limit;
  book->free_head = count ? lines[0] : limit;
  zt_mem_int_release(__FILE__, __LINE__, lines);
}

// Fills each hole with the highest used line, so the order of lines is not kept. With 0, 3 and 4
// in use, 4 moves to 1 and 3 to 2, giving entries[4] = 1 and entries[3] = 2. Entries of numbers
// that were free are not set.
void zt_scene_book_compactify(SceneBook* book, int** renumber) {
  if (renumber) *renumber = nullptr;
  if (book->highest_used < 0) return;
  int* entries = nullptr;
  if (renumber)
    *renumber = entries = static_cast<int*>(
        zt_mem_int_allocate(__FILE__, __LINE__, sizeof(int) * static_cast<std::size_t>(book->highest_used + 1)));
  for (int i = 0; i <= book->highest_used; ++i) {
    if (zt_scene_book_line_valid(book, i)) {
      if (entries) entries[i] = i;
      continue;
    }
    const int h = book->highest_used;
    void* line = allocate_given_line(book, i);
    std::memcpy(line, zt_scene_book_get_line(book, h), static_cast<std::size_t>(book->line_size));
    if (entries) entries[h] = i;
    // Releasing must follow the copy, as it writes a link into the old line. It also lowers
    // highest_used, which shortens the loop.
    zt_scene_book_release_line(book, h);
  }
  // Pages past the used lines are empty now.
  while (book->pages > 0) {
    int first = 0;
    for (int p = 0; p < book->pages - 1; ++p) first += page_lines(book, p);
    // `first` is the last page's lowest number: with pages of 512, 768 and 1152 lines and
    // highest_used 600, page 2 (from 1280) goes and page 1 (from 512) stays.
    if (first <= book->highest_used) break;
    --book->pages;
    zt_db_delete(book->page_tags[book->pages]);
    book->page_tags[book->pages] = 0;
    book->page_data[book->pages] = nullptr;
  }
  // Everything above the used block is free now, so the list is rebuilt whole, which drops links
  // into deleted pages. In a full book free_head equals the capacity, and the next allocation adds
  // a page.
  book->free_head = book->highest_used + 1;
  thread_free_lines(book, book->free_head, capacity(book));
}

// The chains must not share a book, or the result would loop.
Tag zt_scene_book_attach(Tag a, Tag b, int position) {
  if (!a) return b;
  if (!b) return a;
  SceneBook* tail = book_of(last_book(b));
  if (position == 0) {
    // In front of a: the whole of chain a stays reachable behind b.
    tail->next = a;
    return b;
  }
  SceneBook* at = book_of(book_at(a, position));
  // b's tail takes over the rest of a before at->next is overwritten: A, C with B attached at
  // position 1 becomes A, B, C.
  tail->next = at->next;
  at->next = b;
  return a;
}

// Positions 0 and 1 both unlink the second book and differ only in the result. For other positions
// the unlinked tag is not returned, so a caller who needs it must know it beforehand.
Tag zt_scene_book_detach(Tag a, int position) {
  if (!a) return 0;
  SceneBook* at = book_of(book_at(a, position < 1 ? 1 : position));
  const Tag unlinked = at->next;
  if (unlinked) {
    SceneBook* gone = book_of(unlinked);
    at->next = gone->next;
    // Cut off, because releasing a book also releases its `next`, which would take the rest of the
    // chain along.
    gone->next = 0;
  }
  return position == 0 ? unlinked : a;
}
