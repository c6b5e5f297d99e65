#pragma once
// Tamper-resistant values. An ObscuredInt or ObscuredBool never holds its
// value in the clear: it keeps the value masked with a per-process random key
// and a per-write salt, plus a second, differently keyed check word. A memory
// editor that searches for the plain number finds nothing, and one that
// changes any of the stored words breaks the link between mask and check; the
// next read notices, calls the memory-tamper callback once and re-seals the
// value it decoded, so the rest of the game keeps running.
//
// The same class holds the preference-tamper callback, which the preference
// file calls for every entry that fails its authentication.
#include <cstdint>
#include <functional>

namespace chroma {

class Obscured {
 public:
  using Callback = std::function<void()>;

  // An empty callback unregisters.
  static void SetMemoryTamperCallback(Callback callback);
  static void SetPreferenceTamperCallback(Callback callback);

  static void NotifyMemoryTamper();
  static void NotifyPreferenceTamper();
};

namespace detail {

// Three words: the masked value, the check word and the salt. Every word
// takes part in decoding, so changing any of them is noticed.
class ObscuredCell {
 public:
  void Seal(uint32_t value);
  // Returns the decoded value; sets `intact` to false when the check fails.
  uint32_t Open(bool& intact) const;

 private:
  uint32_t masked_ = 0;
  uint32_t check_ = 0;
  uint32_t salt_ = 0;
};

}  // namespace detail

class ObscuredInt {
 public:
  ObscuredInt(int32_t value = 0) { Set(value); }  // NOLINT: reads and writes as a plain int
  ObscuredInt(const ObscuredInt& other) { Set(other.Get()); }
  ObscuredInt& operator=(const ObscuredInt& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }
  ObscuredInt& operator=(int32_t value) {
    Set(value);
    return *this;
  }
  operator int32_t() const { return Get(); }  // NOLINT

  // Arithmetic wraps like the 32-bit register it stands for.
  ObscuredInt& operator+=(int32_t delta) { return *this = Wrap(Get(), delta); }
  ObscuredInt& operator-=(int32_t delta) { return *this = Wrap(Get(), -static_cast<int64_t>(delta)); }
  ObscuredInt& operator++() { return *this += 1; }
  ObscuredInt& operator--() { return *this -= 1; }
  int32_t operator++(int) {
    int32_t old = Get();
    Set(Wrap(old, 1));
    return old;
  }
  int32_t operator--(int) {
    int32_t old = Get();
    Set(Wrap(old, -1));
    return old;
  }

  int32_t Get() const;
  void Set(int32_t value);

 private:
  static int32_t Wrap(int32_t value, int64_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
  }

  mutable detail::ObscuredCell cell_;
};

class ObscuredBool {
 public:
  ObscuredBool(bool value = false) { Set(value); }  // NOLINT: reads and writes as a plain bool
  ObscuredBool(const ObscuredBool& other) { Set(other.Get()); }
  ObscuredBool& operator=(const ObscuredBool& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }
  ObscuredBool& operator=(bool value) {
    Set(value);
    return *this;
  }
  operator bool() const { return Get(); }  // NOLINT

  bool Get() const;
  void Set(bool value);

 private:
  mutable detail::ObscuredCell cell_;
};

}  // namespace chroma
