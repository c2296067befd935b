// Byte-order swapping of records described by layout strings: "i" int32,
// "f" float32, "d" float64, "s" int16 (bytes reversed), "c" byte (left
// alone), "p" pointer (cleared); a decimal N before a letter makes it apply
// N + 1 times; other characters are skipped and keep a pending count.
#pragma once

#include <cstddef>

/// Swaps the fields of `record` in place as `layout` says. Only for records
/// of this process whose size matches the layout; records that arrive from
/// elsewhere go through lib_swap_layout_len.
void lib_swap_layout(void* record, const char* layout);

/// As lib_swap_layout for a record of `length` bytes. Result: 1, or 0 (and
/// nothing touched) when the layout covers more than `length` bytes.
int lib_swap_layout_len(void* record, std::size_t length, const char* layout);

/// Bytes the layout covers.
std::size_t lib_swap_layout_size(const char* layout);

/// Reverse the bytes of `count` consecutive 4-, 2- or 8-byte items; a count
/// of 0 or less does nothing.
void lib_swap32_array(void* array, long count);
void lib_swap16_array(void* array, long count);
void lib_swap64_array(void* array, long count);
