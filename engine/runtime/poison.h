// Manual address-sanitizer poisoning of memory the pools hold but nobody
// owns (free blocks, free pages, page headers), and the scoped opening of
// page headers for the code that works on them. No-ops without the sanitizer.
#pragma once

#include <cassert>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RT_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define RT_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define RT_POISON(address, size) ((void)(address), (void)(size))
#define RT_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

/// Opens page headers of `Size` bytes for one operation and poisons them
/// again when the operation ends. The 8 bytes at `KeepAt` (a pointer that
/// leak checking must see) stay unpoisoned.
template <std::size_t Size, std::size_t KeepAt = Size>
class PageHeaders {
 public:
  PageHeaders() = default;
  PageHeaders(const PageHeaders&) = delete;
  PageHeaders& operator=(const PageHeaders&) = delete;
  ~PageHeaders() {
    for (int i = 0; i < count_; ++i) {
      char* header = static_cast<char*>(pages_[i]);
      RT_POISON(header, KeepAt < Size ? KeepAt : Size);
      if (KeepAt + 8 < Size) RT_POISON(header + KeepAt + 8, Size - KeepAt - 8);
    }
  }

  /// Makes the header at `page` accessible; null passes through.
  template <class T>
  T* open(T* page) {
    if (page == nullptr) return page;
    RT_UNPOISON(page, Size);
    if (count_ < kMax) pages_[count_++] = const_cast<void*>(static_cast<const void*>(page));  // an untracked page just stays open
    return page;
  }

 private:
  static constexpr int kMax = 8;
  void* pages_[kMax] = {};
  int count_ = 0;
};
