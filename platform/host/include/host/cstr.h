// Host SDK: the host's character string.
//
// Names the library calls: CStr.
#pragma once

#include <string>

/// A growable, zero-terminated character string.
class CStr {
 public:
  CStr() = default;
  /// A copy of `text`; null gives the empty string.
  CStr(const char* text) : s_(text ? text : "") {}
  /// The characters, zero-terminated; valid until the string changes.
  const char* data() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }
  /// Number of characters.
  int Length() const { return static_cast<int>(s_.size()); }
  CStr& operator=(const char* text) {
    s_ = text ? text : "";
    return *this;
  }
  CStr& operator+=(const char* text) {
    if (text) s_ += text;
    return *this;
  }
  bool operator==(const CStr& other) const { return s_ == other.s_; }

 private:
  std::string s_;
};
