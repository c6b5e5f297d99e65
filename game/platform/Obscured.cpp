#include "game/platform/Obscured.h"

#ifdef __EMSCRIPTEN__
#include <unistd.h>  // getentropy: the browser's crypto.getRandomValues
#else
#include <sodium.h>
#endif

#include <cstdlib>

#include "game/platform/Log.h"

namespace chroma {
namespace {

struct ProcessKeys {
  uint32_t mask;
  uint32_t check;
  uint64_t saltState;
};

// Drawn once per process from the system's random source.
const ProcessKeys& Keys() {
  static const ProcessKeys keys = [] {
    ProcessKeys k{};
#ifdef __EMSCRIPTEN__
    if (getentropy(&k, sizeof k) != 0) {
      Debug::LogError("obscured: the browser gave no random bytes");
      std::abort();
    }
#else
    if (sodium_init() < 0) {
      Debug::LogError("obscured: libsodium could not be initialised");
      std::abort();
    }
    randombytes_buf(&k, sizeof k);
#endif
    k.saltState |= 1;  // xorshift needs a non-zero state
    return k;
  }();
  return keys;
}

// Salts only need to differ between writes, not to be secret on their own,
// so a fast generator seeded from the random key is enough. Main thread only.
uint32_t NextSalt() {
  static uint64_t state = Keys().saltState;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 16);
}

// A bijective 32-bit mix (the murmur3 finaliser): any change of its input
// changes its output.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x85ebca6bU;
  x ^= x >> 13;
  x *= 0xc2b2ae35U;
  x ^= x >> 16;
  return x;
}

uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

Obscured::Callback& MemorySlot() {
  static Obscured::Callback callback;
  return callback;
}
Obscured::Callback& PreferenceSlot() {
  static Obscured::Callback callback;
  return callback;
}

}  // namespace

void Obscured::SetMemoryTamperCallback(Callback callback) { MemorySlot() = std::move(callback); }
void Obscured::SetPreferenceTamperCallback(Callback callback) { PreferenceSlot() = std::move(callback); }

void Obscured::NotifyMemoryTamper() {
  if (MemorySlot()) MemorySlot()();
}
void Obscured::NotifyPreferenceTamper() {
  if (PreferenceSlot()) PreferenceSlot()();
}

namespace detail {

void ObscuredCell::Seal(uint32_t value) {
  const ProcessKeys& k = Keys();
  salt_ = NextSalt();
  masked_ = value ^ k.mask ^ salt_;
  check_ = Mix(value ^ k.check ^ Rotl(salt_, 11));
}

uint32_t ObscuredCell::Open(bool& intact) const {
  const ProcessKeys& k = Keys();
  uint32_t value = masked_ ^ k.mask ^ salt_;
  intact = check_ == Mix(value ^ k.check ^ Rotl(salt_, 11));
  return value;
}

}  // namespace detail

int32_t ObscuredInt::Get() const {
  bool intact = true;
  auto value = static_cast<int32_t>(cell_.Open(intact));
  if (!intact) {
    cell_.Seal(static_cast<uint32_t>(value));
    Obscured::NotifyMemoryTamper();
  }
  return value;
}

void ObscuredInt::Set(int32_t value) { cell_.Seal(static_cast<uint32_t>(value)); }

bool ObscuredBool::Get() const {
  bool intact = true;
  uint32_t raw = cell_.Open(intact);
  bool value = raw != 0;
  if (!intact || raw > 1) {
    cell_.Seal(value ? 1 : 0);
    Obscured::NotifyMemoryTamper();
  }
  return value;
}

void ObscuredBool::Set(bool value) { cell_.Seal(value ? 1 : 0); }

}  // namespace chroma
