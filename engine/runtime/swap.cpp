#include "runtime/swap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
std::size_t field_size(char letter) {
  switch (letter) {
    case 'i': case 'f': return 4;
    case 'd': case 'p': return 8;
    case 's': return 2;
    case 'c': return 1;
    default: return 0;
  }
}

void reverse_items(void* array, long count, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(array);
  for (long i = 0; i < count; ++i, bytes += size) std::reverse(bytes, bytes + size);
}

// Counts saturate here, so that no run of items and no layout size wraps
// around (a layout that arrives with data may carry any digits).
constexpr std::size_t kMaxItems = SIZE_MAX / 64;

std::size_t saturated_add(std::size_t a, std::size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// Walks the layout, calling visit(letter, items) for each field run; the
// count applies to the next letter and survives unknown characters.
template <class Visit>
void walk_layout(const char* layout, Visit visit) {
  std::size_t pending = 0;
  for (const char* p = layout; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      std::size_t digit = static_cast<std::size_t>(*p - '0');
      pending = pending > (kMaxItems - digit) / 10 ? kMaxItems : pending * 10 + digit;
      continue;
    }
    if (field_size(*p) == 0) continue;
    visit(*p, pending + 1);
    pending = 0;
  }
}

void swap_fields(void* record, const char* layout) {
  auto* at = static_cast<unsigned char*>(record);
  walk_layout(layout, [&](char letter, std::size_t items) {
    std::size_t size = field_size(letter);
    if (letter == 'p') std::memset(at, 0, size * items);
    else if (letter != 'c') reverse_items(at, static_cast<long>(items), size);
    at += size * items;
  });
}
}  // namespace

std::size_t lib_swap_layout_size(const char* layout) {
  std::size_t total = 0;
  walk_layout(layout, [&](char letter, std::size_t items) { total = saturated_add(total, field_size(letter) * items); });
  return total;
}

void lib_swap_layout(void* record, const char* layout) { swap_fields(record, layout); }

int lib_swap_layout_len(void* record, std::size_t length, const char* layout) {
  if (lib_swap_layout_size(layout) > length) return 0;
  swap_fields(record, layout);
  return 1;
}

void lib_swap32_array(void* array, long count) { reverse_items(array, count, 4); }
void lib_swap16_array(void* array, long count) { reverse_items(array, count, 2); }
void lib_swap64_array(void* array, long count) { reverse_items(array, count, 8); }
