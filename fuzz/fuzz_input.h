// Reads values off a fuzzer's input, with defaults once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  /// An integer in [lo, hi].
  int in(int lo, int hi) { return lo + static_cast<int>(byte() % static_cast<unsigned>(hi - lo + 1)); }
  /// A double taken bit for bit (any value, NaN and infinities included).
  double raw() {
    double v = 0.0;
    if (pos_ + sizeof v <= size_) std::memcpy(&v, data_ + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  /// A double of moderate size, mostly; now and then a raw one.
  double value() {
    if (byte() < 16) return raw();
    return (static_cast<int>(in(0, 255)) - 128) / 8.0 + in(0, 255) / 4096.0;
  }
  std::size_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const std::uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};
