// Estimates how many distinct words a run saw, in constant memory (a HyperLogLog sketch).
#ifndef STEMKIT_BATCH_DISTINCT_COUNTER_HPP
#define STEMKIT_BATCH_DISTINCT_COUNTER_HPP

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bytes/bytes.hpp"

namespace stemkit::batch {

// 2^14 one-byte registers: about 0.8 % standard error, 16 KiB per counter. Adding a word
// twice changes nothing, so a caller may skip words it knows it has added already.
class DistinctCounter {
 public:
  void add(const char* word, std::size_t size) {
    const std::uint64_t hash = byte_rules::hash_bytes({word, size});
    const std::size_t index = hash >> (64 - index_bits);
    const std::uint64_t rest = hash << index_bits;
    const auto rank =
        static_cast<std::uint8_t>(rest == 0 ? 64 - index_bits + 1 : std::countl_zero(rest) + 1);
    if (rank > registers_[index]) registers_[index] = rank;
  }

  void merge(const DistinctCounter& other) {
    for (std::size_t i = 0; i < register_count; ++i) {
      if (other.registers_[i] > registers_[i]) registers_[i] = other.registers_[i];
    }
  }

  double estimate() const {
    double sum = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t value : registers_) {
      sum += std::ldexp(1.0, -value);
      zeros += value == 0 ? 1 : 0;
    }
    const double m = register_count;
    const double raw = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    if (raw <= 2.5 * m && zeros != 0) return m * std::log(m / static_cast<double>(zeros));
    return raw;
  }

 private:
  static constexpr int index_bits = 14;
  static constexpr std::size_t register_count = std::size_t{1} << index_bits;
  std::array<std::uint8_t, register_count> registers_{};
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_DISTINCT_COUNTER_HPP
