/*
 * Keeps typed preference values sealed in a map and mirrors the whole map as text in the given
 * store. Construction derives two keys, then reads the text and admits only entries that open. A
 * setter turns its value into text, which Put seals and stores at once; a getter goes through
 * Lookup, which checks and unmasks the entry anew, and gives the default when there is none of its
 * kind. The keys must not change during the object's life, because entries sealed under them are
 * opened again on each read.
 */
#include "game/platform/StoragePreferences.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/Obscured.h"
#include "game/platform/SealedEntries.h"
#include "game/platform/Sha256.h"

namespace chroma {
namespace {

// Entries are stored as (kind, text): decimal numbers, "0" or "1", raw UTF-8.
enum class Kind : char { Int = 'i', Float = 'f', Bool = 'b', Text = 's' };

bool IsKind(char c) { return c == 'i' || c == 'f' || c == 'b' || c == 's'; }

// The whole text must parse: "12x" stops at 'x' and fails. The emptiness test is needed because
// parsing "" also ends on the terminator.
bool ValidPlain(Kind kind, const std::string& text) {
  char* end = nullptr;
  switch (kind) {
    case Kind::Int: std::strtol(text.c_str(), &end, 10); return !text.empty() && *end == '\0';
    case Kind::Float: std::strtof(text.c_str(), &end); return !text.empty() && *end == '\0';
    case Kind::Bool: return text == "0" || text == "1";
    case Kind::Text: return true;
  }
  return false;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Accepts just what Hex writes, lowercase pairs: "af" gives 10 * 16 + 15 = 175, while "AF" or an
// odd length gives nothing.
std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string Bytes(const Digest256& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

constexpr std::string_view kHeader = "chroma-prefs 1";
constexpr std::string_view kMacDomain = "chroma-prefs-entry-1";
constexpr size_t kNonceBytes = 16;
constexpr size_t kKeyBytes = 32;

}  // namespace

struct StoragePreferences::Impl {
  struct Sealed {
    Kind kind = Kind::Int;
    std::string nonce, masked, mac;
  };
  PreferenceStore store;
  std::string maskKey, authKey;
  std::map<std::string, Sealed, std::less<>> entries;

  // The name's length goes in front of it so that the border between name and kind cannot shift:
  // without it, name "a" of kind 'i' would begin like a name "ai". The nonce has a fixed length
  // and needs no such prefix.
  std::string Mac(std::string_view name, const Sealed& s) const {
    std::string input(kMacDomain);
    input += U32(static_cast<uint32_t>(name.size()));
    input += name;
    input.push_back(static_cast<char>(s.kind));
    input += s.nonce;
    input += s.masked;
    return Bytes(HmacSha256(authKey, input));
  }

  // Masks and unmasks alike, as applying the same keystream twice cancels out. Each 32-byte block
  // has its own counter: 40 bytes use block 0 in full and 8 bytes of block 1.
  std::string Xor(const Sealed& s, std::string_view bytes) const {
    std::string out(bytes);
    for (size_t block = 0; block * 32 < out.size(); ++block) {
      const Digest256 k = HmacSha256(maskKey, s.nonce + U32(static_cast<uint32_t>(block)));
      for (size_t i = 0; i < 32 && block * 32 + i < out.size(); ++i) out[block * 32 + i] ^= static_cast<char>(k[i]);
    }
    return out;
  }

  std::optional<std::string> Open(std::string_view name, const Sealed& s) const {
    // Compared without an early exit, as sodium_memcmp does.
    const std::string expected = Mac(name, s);
    unsigned char diff = expected.size() == s.mac.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size() && i < s.mac.size(); ++i)
      diff |= static_cast<unsigned char>(expected[i] ^ s.mac[i]);
    // Nothing is unmasked before the MAC matches. ValidPlain then spares the getters a parse check
    // of their own.
    if (diff != 0) return std::nullopt;
    std::string plain = Xor(s, s.masked);
    if (!ValidPlain(s.kind, plain)) return std::nullopt;
    return plain;
  }

  Sealed Seal(std::string_view name, Kind kind, std::string_view plain) const {
    Sealed s;
    s.kind = kind;
    s.nonce.assign(kNonceBytes, '\0');
    if (!store.random || !store.random(reinterpret_cast<unsigned char*>(s.nonce.data()), kNonceBytes))
      Debug::LogError("preferences: no random source for the entry's nonce");
    // The order matters: Xor needs the nonce, and Mac covers kind, nonce and masked bytes, so it
    // comes last.
    s.masked = Xor(s, plain);
    s.mac = Mac(name, s);
    return s;
  }

  void ReportTampered(std::string_view name, std::string_view where) { sealed::ReportTampered(name, where); }

  // An entry of another kind reads as absent yet stays in the map. One that fails to open is
  // erased from the map, while the stored text keeps it until the next Store.
  std::optional<std::string> Lookup(std::string_view name, std::optional<Kind> kind) {
    return sealed::Lookup(entries, name, kind, [this](std::string_view n, const Sealed& s) { return Open(n, s); });
  }

  // The key is stored as 64 hex digits; text of another length or form leaves `master` empty and
  // so leads to a new key.
  void LoadKey() {
    std::string master;
    if (auto stored = store.get ? store.get(store.keyKey) : std::nullopt) {
      if (auto bytes = Unhex(*stored); bytes && bytes->size() == kKeyBytes) master = *bytes;
      else Debug::LogError("preferences: the stored key is damaged; a new key is made and stored entries will fail their check");
    }
    if (master.empty()) {
      master.assign(kKeyBytes, '\0');
      if (!store.random || !store.random(reinterpret_cast<unsigned char*>(master.data()), kKeyBytes))
        Debug::LogError("preferences: no random source for the key");
      if (!store.set || !store.set(store.keyKey, Hex(master)))
        Debug::LogError("preferences: cannot store the key; values saved now will not be readable after a reload");
    }
    // Two labels derive two keys from the one master, so masking and authentication do not share a
    // key.
    maskKey = Bytes(HmacSha256(master, "chroma-prefs-mask-1"));
    authKey = Bytes(HmacSha256(master, "chroma-prefs-auth-1"));
  }

  void Load() {
    const std::optional<std::string> text = store.get ? store.get(store.dataKey) : std::nullopt;
    if (!text) return;
    size_t start = 0;
    bool first = true;
    int lineNumber = 0;
    // The `<=` gives an empty text one pass, which then fails the header test. After a final line
    // break it yields one empty line, skipped below.
    while (start <= text->size()) {
      size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      const std::string_view line(text->data() + start, end - start);
      start = end + 1;
      ++lineNumber;
      if (first) {
        first = false;
        if (line != kHeader) {
          Debug::LogError("preferences: the stored preferences are not ours; every stored value is treated as absent");
          Obscured::NotifyPreferenceTamper();
          return;
        }
        continue;
      }
      if (line.empty()) continue;
      std::vector<std::string_view> f;
      // Empty fields are kept: an empty string has an empty masked field, and its line must still
      // count five.
      for (size_t a = 0;;) {
        const size_t tab = line.find('\t', a);
        f.push_back(line.substr(a, tab == std::string_view::npos ? std::string_view::npos : tab - a));
        if (tab == std::string_view::npos) break;
        a = tab + 1;
      }
      std::optional<std::string> name, nonce, masked, mac;
      if (f.size() == 5 && f[1].size() == 1 && IsKind(f[1][0])) {
        name = Unhex(f[0]), nonce = Unhex(f[2]), masked = Unhex(f[3]), mac = Unhex(f[4]);
      }
      if (!name || !nonce || !masked || !mac || nonce->size() != kNonceBytes) {
        Debug::LogWarning("preferences: line " + std::to_string(lineNumber) + " is malformed and is ignored");
        Obscured::NotifyPreferenceTamper();
        continue;
      }
      Sealed s{static_cast<Kind>(f[1][0]), *nonce, *masked, *mac};
      if (!Open(*name, s)) {
        ReportTampered(*name, "in the store");
        continue;
      }
      // The first copy wins. Store writes one line per name, so a repeated name did not come from
      // it.
      if (!entries.emplace(*name, std::move(s)).second) ReportTampered(*name, "(a second copy)");
    }
  }

  // Rewrites everything, header first. Names go out in hex so that a tab or line break in one
  // cannot split a line.
  bool Store() {
    std::string out(kHeader);
    out.push_back('\n');
    for (const auto& [name, s] : entries) {
      out += Hex(name) + '\t' + static_cast<char>(s.kind) + '\t' + Hex(s.nonce) + '\t' + Hex(s.masked) + '\t' + Hex(s.mac);
      out.push_back('\n');
    }
    if (store.set && store.set(store.dataKey, out)) return true;
    Debug::LogError("preferences: the browser's storage refused the preferences; they last until the page closes");
    return false;
  }

  void Put(std::string_view name, Kind kind, const std::string& plain) {
    auto it = entries.find(name);
    // Sealing again would draw a new nonce and rewrite the text for an unchanged value. An entry
    // that no longer opens does not count as equal and is replaced.
    if (it != entries.end() && it->second.kind == kind) {
      auto current = Open(name, it->second);
      if (current && *current == plain) return;
    }
    entries.insert_or_assign(std::string(name), Seal(name, kind, plain));
    Store();
  }
};

StoragePreferences::StoragePreferences(PreferenceStore store) : impl_(std::make_unique<Impl>()) {
  impl_->store = std::move(store);
  // The store must be in place before this call, and the keys before Load, which checks each entry
  // with them.
  impl_->LoadKey();
  impl_->Load();
}
StoragePreferences::~StoragePreferences() = default;

int32_t StoragePreferences::GetInt(std::string_view key, int32_t defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Int);
  return plain ? static_cast<int32_t>(std::strtol(plain->c_str(), nullptr, 10)) : defaultValue;
}
void StoragePreferences::SetInt(std::string_view key, int32_t value) { impl_->Put(key, Kind::Int, std::to_string(value)); }
float StoragePreferences::GetFloat(std::string_view key, float defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Float);
  return plain ? std::strtof(plain->c_str(), nullptr) : defaultValue;
}
void StoragePreferences::SetFloat(std::string_view key, float value) {
  char buf[32];
  // Nine significant digits bring any finite float back exactly: 0.1f is kept as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  impl_->Put(key, Kind::Float, buf);
}
bool StoragePreferences::GetBool(std::string_view key, bool defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Bool);
  return plain ? *plain == "1" : defaultValue;
}
void StoragePreferences::SetBool(std::string_view key, bool value) { impl_->Put(key, Kind::Bool, value ? "1" : "0"); }
std::string StoragePreferences::GetString(std::string_view key, std::string_view defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Text);
  return plain ? *plain : std::string(defaultValue);
}
void StoragePreferences::SetString(std::string_view key, std::string_view value) {
  impl_->Put(key, Kind::Text, std::string(value));
}
// Asks for any kind but still opens the entry, so one that fails its check is dropped and reported
// here too.
bool StoragePreferences::HasKey(std::string_view key) { return impl_->Lookup(key, std::nullopt).has_value(); }
void StoragePreferences::DeleteKey(std::string_view key) {
  auto it = impl_->entries.find(key);
  if (it == impl_->entries.end()) return;
  impl_->entries.erase(it);
  impl_->Store();
}
void StoragePreferences::DeleteAll() {
  // The header line alone is stored afterwards, and the master key is left as it was.
  impl_->entries.clear();
  impl_->Store();
}
// Writes even when nothing changed, which retries a write the store refused earlier.
bool StoragePreferences::Save() { return impl_->Store(); }

}  // namespace chroma
