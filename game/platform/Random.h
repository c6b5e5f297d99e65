#pragma once
// Draws from a std::mt19937 that come out the same on every standard
// library. The generator's numbers are fixed by the standard, the
// distributions' use of them is each library's own (the browser build's
// libc++ differs from the desktop's libstdc++), so a seed would give another
// run in the browser. These are the desktop library's draws, written out:
// an integer below n by 64-bit multiplication with rejection (Lemire's
// method), a float in [0, 1) as one 32-bit draw over 2^32.
#include <cmath>
#include <cstdint>
#include <random>

namespace chroma {

// Uniform in [0, n); n > 0.
inline uint32_t RandomBelow(std::mt19937& g, uint32_t n) {
  uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(g())) * n;
  auto low = static_cast<uint32_t>(product);
  if (low < n) {
    const uint32_t threshold = static_cast<uint32_t>(-n) % n;
    while (low < threshold) {
      product = static_cast<uint64_t>(static_cast<uint32_t>(g())) * n;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 32);
}

// Uniform in [lo, hi]; lo <= hi.
inline int RandomInt(std::mt19937& g, int lo, int hi) {
  return lo + static_cast<int>(RandomBelow(g, static_cast<uint32_t>(static_cast<int64_t>(hi) - lo + 1)));
}

// Uniform in [0, 1).
inline float RandomUnit(std::mt19937& g) {
  const float f = static_cast<float>(static_cast<uint32_t>(g())) / 4294967296.0f;
  return f >= 1.0f ? std::nextafter(1.0f, 0.0f) : f;
}

}  // namespace chroma
