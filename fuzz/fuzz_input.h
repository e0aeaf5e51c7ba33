#pragma once

// Reading a fuzzer's input as a stream of small values; past the end every value is 0.

#include <cstddef>
#include <cstdint>

namespace pellinor::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t Dword() { return Word() | static_cast<std::uint32_t>(Word()) << 16; }
  // A value in [low, high]; low when high is not above it.
  std::int32_t Range(std::int32_t low, std::int32_t high) {
    if (high <= low) return low;
    const auto span = static_cast<std::uint32_t>(high - low) + 1;
    return low + static_cast<std::int32_t>(Dword() % span);
  }
  std::size_t Left() const { return size_ - offset_; }
  const std::uint8_t* Rest() const { return data_ + offset_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace pellinor::fuzz
