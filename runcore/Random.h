#pragma once
// The run's generator: PCG32 (O'Neill's "pcg32", XSH-RR output on a 64-bit
// linear congruential state), written out here so that a seed gives the same
// numbers on every compiler and standard library. Draws are made only with
// the two functions below, never with a std:: distribution, whose use of
// the engine differs between libraries.
#include <cstdint>

namespace chroma::runcore {

class Pcg32 {
 public:
  // The stream every run uses; the seed alone chooses the sequence.
  static constexpr uint64_t kRunStream = 0x436c696d62436f6cULL;

  constexpr Pcg32() : Pcg32(0, kRunStream) {}
  constexpr Pcg32(uint64_t seed, uint64_t stream) { Seed(seed, stream); }

  // pcg32_srandom_r: the reference seeding, so the published test vectors
  // hold (seed 42, stream 54 starts 0xa15c02b7, 0x7b47f409, ...).
  constexpr void Seed(uint64_t seed, uint64_t stream) {
    state_ = 0;
    inc_ = (stream << 1u) | 1u;
    Next();
    state_ += seed;
    Next();
  }

  constexpr uint32_t Next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
  }

  // Uniform in [0, bound), bound > 0: draws below 2^32 mod bound are
  // rejected, so every value is equally likely (pcg32_boundedrand_r).
  constexpr uint32_t Below(uint32_t bound) {
    const uint32_t threshold = (0u - bound) % bound;
    for (;;) {
      const uint32_t r = Next();
      if (r >= threshold) return r % bound;
    }
  }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 1;
};

// SplitMix64 (Vigna): a sequence of well-mixed 64-bit numbers from one
// state, for deriving the seeds of a sequence of runs from one seed.
constexpr uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace chroma::runcore
