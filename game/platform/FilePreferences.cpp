/*
 * Keeps typed key-value settings in a text file whose entries are masked and authenticated, in
 * memory as well as on disk. Construction readies libsodium, derives two keys from the key file,
 * then loads the entries that pass their check. A setter encodes its value to bytes and Put seals
 * and saves it; a getter opens the entry again and decodes it, or returns the caller's default.
 * The key and data files are both replaced through one atomic write routine. The keys must exist
 * before any entry is opened or sealed, which fixes the order of the constructor.
 */
#include "game/platform/FilePreferences.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/Obscured.h"
#include "game/platform/SealedEntries.h"

namespace chroma {
namespace {

// Entries are stored as (kind, bytes): fixed-width little-endian numbers, a
// one-byte bool, raw UTF-8 text.
enum class Kind : char { Int = 'i', Float = 'f', Bool = 'b', Text = 's' };

bool IsKind(char c) { return c == 'i' || c == 'f' || c == 'b' || c == 's'; }

// Shifts rather than copies memory, so the file reads the same on any byte order: 258 (0x0102)
// becomes 02 01 00 00.
std::string EncodeU32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// Reads bytes 0 to 3 with no size check; ValidPlain lets an Int or Float out of Open only at
// exactly four bytes. The step through unsigned char matters: a signed 0xff would widen to
// 0xffffffff and overwrite the higher bytes.
uint32_t DecodeU32(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

// Stores the bit pattern, so every float, NaN and -0.0 included, comes back exactly.
std::string EncodeFloat(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return EncodeU32(bits);
}

float DecodeFloat(std::string_view bytes) {
  uint32_t bits = DecodeU32(bytes);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Whether `bytes` is a well-formed value of `kind`.
bool ValidPlain(Kind kind, std::string_view bytes) {
  switch (kind) {
    case Kind::Int:
    case Kind::Float: return bytes.size() == 4;
    case Kind::Bool: return bytes.size() == 1 && (bytes[0] == 0 || bytes[0] == 1);
    case Kind::Text: return true;
  }
  return false;
}

std::string ErrnoText() { return std::strerror(errno); }

// write may take only part of the data or be interrupted by a signal, so the loop drops what was
// written and goes on until nothing is left. On false, errno still holds the cause for the
// caller's message.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes the rename itself durable, since fsync of a file does not cover its folder entry. Best
// effort: the new file is already in place, so a failure here is not reported.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `data` to `path` through a temporary file: write, fsync, rename,
// fsync of the folder. Mode 0600. `beforeRename` may abandon the write.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         const std::function<bool()>& beforeRename, std::string& error) {
  std::filesystem::path temp = path;
  // The temporary sits in the same folder as the target, because rename is atomic only within one
  // file system.
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + temp.string() + ": " + ErrnoText();
    return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an empty or partial file.
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  // The message is built before close, which may change errno.
  if (!ok) error = "cannot write " + temp.string() + ": " + ErrnoText();
  // A close error counts only if nothing failed earlier, so the first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = "cannot close " + temp.string() + ": " + ErrnoText();
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Leaves the temporary file behind, as a crash would; the next write truncates it on opening.
  if (beforeRename && !beforeRename()) {
    error = "save abandoned before the rename";
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp.string() + " over " + path.string() + ": " + ErrnoText();
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(path.parent_path());
  return true;
}

std::string ToHex(const unsigned char* data, size_t size) {
  // sodium_bin2hex also writes a terminating NUL, so two bytes need a buffer of five; pop_back
  // then drops the NUL.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

std::string ToHex(std::string_view bytes) {
  return ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Accepts only a whole string of hex digits: "0aff" gives two bytes, "0af" nothing. An empty
// string gives empty bytes, which is how an empty text value is read back.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_hex2bin can succeed after stopping at a non-hex character, so the
  // end and the length are checked too.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), nullptr,
                     &length, &end) != 0 ||
      end != hex.data() + hex.size() || length != out.size()) {
    return std::nullopt;
  }
  return out;
}

// The header, MAC domain and KDF context are part of the stored format: change one and existing
// files or entries no longer load.
constexpr std::string_view kHeader = "chroma-prefs 1";
constexpr std::string_view kMacDomain = "chroma-prefs-entry-1";
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "chprefs1";
constexpr size_t kNonceBytes = crypto_stream_xchacha20_NONCEBYTES;
constexpr size_t kMacBytes = crypto_auth_BYTES;

// sodium_init may be called again and then returns 1, so several instances can be made; only a
// negative result is a failure.
void InitSodium() {
  if (sodium_init() < 0) {
    Debug::LogError("preferences: libsodium could not be initialised");
    std::abort();
  }
}

}  // namespace

// Owns the keys and the sealed entries. Plain values exist only in passing, while one is being
// sealed, opened or compared.
struct FilePreferences::Impl {
  struct Sealed {
    Kind kind = Kind::Int;
    std::array<unsigned char, kNonceBytes> nonce{};
    std::string masked;
    std::array<unsigned char, kMacBytes> mac{};
  };

  FilePreferencesOptions options;
  std::filesystem::path filePath;
  std::filesystem::path keyPath;
  unsigned char maskKey[crypto_stream_xchacha20_KEYBYTES]{};
  unsigned char authKey[crypto_auth_KEYBYTES]{};
  // std::less<> allows lookup by string_view without building a string.
  std::map<std::string, Sealed, std::less<>> entries;
  bool unsaved = false;  // the last save failed: memory is ahead of the file

  ~Impl() {
    sodium_memzero(maskKey, sizeof maskKey);
    sodium_memzero(authKey, sizeof authKey);
  }

  // Computes the tag over everything that gives an entry its meaning, the name included, so a
  // sealed value moved under another name fails. The length prefix fixes where the name ends:
  // without it, name "hi" of kind 'i' would start with the same bytes as name "h" of kind 'i'
  // whose nonce begins with 'i'.
  void Mac(std::string_view name, const Sealed& s, unsigned char out[kMacBytes]) const {
    std::string input;
    input.reserve(kMacDomain.size() + 4 + name.size() + 1 + kNonceBytes + s.masked.size());
    input.append(kMacDomain);
    input.append(EncodeU32(static_cast<uint32_t>(name.size())));
    input.append(name);
    input.push_back(static_cast<char>(s.kind));
    input.append(reinterpret_cast<const char*>(s.nonce.data()), s.nonce.size());
    input.append(s.masked);
    crypto_auth(out, reinterpret_cast<const unsigned char*>(input.data()), input.size(), authKey);
  }

  // Masks and unmasks alike, because XOR with the same keystream undoes itself. It relies on
  // s.nonce being set, and the output is as long as the input.
  std::string Xor(const Sealed& s, std::string_view bytes) const {
    std::string out(bytes.size(), '\0');
    crypto_stream_xchacha20_xor(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), s.nonce.data(),
                                maskKey);
    return out;
  }

  // The order matters: the nonce feeds the mask, and the tag covers kind, nonce and masked bytes,
  // so it comes last. Each call draws a new nonce, since reusing one under the same key would
  // repeat the keystream.
  Sealed Seal(std::string_view name, Kind kind, std::string_view plain) const {
    Sealed s;
    s.kind = kind;
    randombytes_buf(s.nonce.data(), s.nonce.size());
    s.masked = Xor(s, plain);
    Mac(name, s, s.mac.data());
    return s;
  }

  // The plain bytes of a sealed entry, or nothing when it fails its check.
  std::optional<std::string> Open(std::string_view name, const Sealed& s) const {
    unsigned char expected[kMacBytes];
    Mac(name, s, expected);
    // Checked before unmasking, with a comparison whose time does not depend on where the bytes
    // differ.
    if (sodium_memcmp(expected, s.mac.data(), kMacBytes) != 0) return std::nullopt;
    std::string plain = Xor(s, s.masked);
    if (!ValidPlain(s.kind, plain)) return std::nullopt;
    return plain;
  }

  void ReportTampered(std::string_view name, std::string_view where) { sealed::ReportTampered(name, where); }

  // The plain bytes stored under `name` when it holds a value of `kind`.
  std::optional<std::string> Lookup(std::string_view name, std::optional<Kind> kind) {
    // An empty kind, as HasKey passes, asks for no particular type. Open is handed in so that the
    // shared lookup can check an entry with this object's keys.
    return sealed::Lookup(entries, name, kind, [this](std::string_view n, const Sealed& s) { return Open(n, s); });
  }

  // Fills maskKey and authKey from the master key on disk, making and storing a new master if none
  // of the right size can be read.
  void LoadKey() {
    unsigned char master[crypto_kdf_KEYBYTES];
    bool haveKey = false;
    int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // One byte longer than a key, so an oversized file shows up: a 33-byte file gives total 33,
      // not 32, and is refused.
      unsigned char buffer[crypto_kdf_KEYBYTES + 1];
      ssize_t total = 0;
      for (;;) {
        ssize_t n = ::read(fd, buffer + total, sizeof buffer - static_cast<size_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
        if (static_cast<size_t>(total) == sizeof buffer) break;
      }
      ::close(fd);
      if (static_cast<size_t>(total) == crypto_kdf_KEYBYTES) {
        std::memcpy(master, buffer, sizeof master);
        haveKey = true;
      } else {
        Debug::LogError("preferences: key file " + keyPath.string() +
                        " is damaged; a new key is made and stored entries will fail their check");
      }
      // A missing file is the normal first run and is not logged.
      sodium_memzero(buffer, sizeof buffer);
    } else if (errno != ENOENT) {
      Debug::LogError("preferences: cannot read key file " + keyPath.string() + ": " + ErrnoText() +
                      "; a new key is made and stored entries will fail their check");
    }
    if (!haveKey) {
      crypto_kdf_keygen(master);
      std::string error;
      // The empty hook keeps options.beforeRename out of key writes; it acts on saves of the data
      // file only.
      if (!WriteFileAtomically(keyPath, std::string_view(reinterpret_cast<const char*>(master), sizeof master), {},
                               error)) {
        Debug::LogError("preferences: cannot store the key (" + error +
                        "); values saved now will not be readable after a restart");
      }
    }
    // Subkey numbers 1 and 2 give unrelated keys from one master. Both are tied to stored data:
    // with another number or context, old entries fail their check.
    crypto_kdf_derive_from_key(maskKey, sizeof maskKey, 1, kKdfContext, master);
    crypto_kdf_derive_from_key(authKey, sizeof authKey, 2, kKdfContext, master);
    sodium_memzero(master, sizeof master);
  }

  // Reads one line "name \t kind \t nonce \t masked \t mac" (hex fields).
  static bool ParseLine(std::string_view line, std::string& name, Sealed& s) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
      size_t tab = line.find('\t', start);
      // Empty fields are kept, so an empty text value, with two tabs in a row, still counts five.
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 5 || fields[1].size() != 1 || !IsKind(fields[1][0])) return false;
    auto n = FromHex(fields[0]);
    auto nonce = FromHex(fields[2]);
    auto masked = FromHex(fields[3]);
    auto mac = FromHex(fields[4]);
    if (!n || !nonce || !masked || !mac || nonce->size() != kNonceBytes || mac->size() != kMacBytes) return false;
    name = std::move(*n);
    s.kind = static_cast<Kind>(fields[1][0]);
    std::memcpy(s.nonce.data(), nonce->data(), kNonceBytes);
    s.masked = std::move(*masked);
    std::memcpy(s.mac.data(), mac->data(), kMacBytes);
    return true;
  }

  // Fills entries from the file. Lines that are malformed, fail their check or repeat a name are
  // skipped, and since a save writes only what is in memory, the next one drops them from the
  // file.
  void LoadFile() {
    std::error_code ec;
    if (!std::filesystem::exists(filePath, ec)) return;
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
      Debug::LogError("preferences: cannot read " + filePath.string() + "; every stored value is treated as absent");
      Obscured::NotifyPreferenceTamper();
      return;
    }
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
      Debug::LogError("preferences: " + filePath.string() +
                      " is not a preferences file; every stored value is treated as absent");
      Obscured::NotifyPreferenceTamper();
      return;
    }
    int lineNumber = 1;
    while (std::getline(in, line)) {
      ++lineNumber;
      if (line.empty()) continue;
      std::string name;
      Sealed s;
      if (!ParseLine(line, name, s)) {
        Debug::LogWarning("preferences: line " + std::to_string(lineNumber) + " of " + filePath.string() +
                          " is malformed and is ignored");
        Obscured::NotifyPreferenceTamper();
        continue;
      }
      if (!Open(name, s)) {
        ReportTampered(name, "in the file");
        continue;
      }
      // emplace keeps the first copy and leaves name intact for the report.
      if (!entries.emplace(name, std::move(s)).second) {
        ReportTampered(name, "(a second copy)");
      }
    }
  }

  // Writes entries as they stand, without sealing them again, so unchanged ones keep their nonce
  // and tag. Names go out in hex, so a tab or newline in one cannot break the line format.
  std::string Serialise() const {
    std::string out(kHeader);
    out.push_back('\n');
    for (const auto& [name, s] : entries) {
      out += ToHex(name);
      out.push_back('\t');
      out.push_back(static_cast<char>(s.kind));
      out.push_back('\t');
      out += ToHex(s.nonce.data(), s.nonce.size());
      out.push_back('\t');
      out += ToHex(s.masked);
      out.push_back('\t');
      out += ToHex(s.mac.data(), s.mac.size());
      out.push_back('\n');
    }
    return out;
  }

  bool Save() {
    std::string error;
    if (!WriteFileAtomically(filePath, Serialise(), options.beforeRename, error)) {
      Debug::LogError("preferences: save failed (" + error + "); the previous file is kept");
      unsaved = true;
      return false;
    }
    unsaved = false;
    return true;
  }

  // Stores a value in memory first, then saves. If the save fails, getters still return the new
  // value, and unsaved makes the next Put write even when its value is unchanged.
  void Put(std::string_view name, Kind kind, std::string_view plain) {
    // Writing the value already stored costs no disk write (a slider that is
    // held still, a setter called again with the same item).
    auto it = entries.find(name);
    // The kind must match too, as an Int and a Float can share the same four bytes. Floats compare
    // by bits, so 0.0 over -0.0 is a change while the same NaN is not.
    if (!unsaved && it != entries.end() && it->second.kind == kind) {
      auto current = Open(name, it->second);
      if (current && *current == plain) return;
    }
    // Also replaces an entry that fails its check or holds another kind.
    entries.insert_or_assign(std::string(name), Seal(name, kind, plain));
    Save();
  }
};

namespace {
FilePreferencesOptions InFolder(std::filesystem::path folder) {
  FilePreferencesOptions options;
  options.folder = std::move(folder);
  return options;
}
}  // namespace

FilePreferences::FilePreferences(std::filesystem::path folder) : FilePreferences(InFolder(std::move(folder))) {}

FilePreferences::FilePreferences(FilePreferencesOptions options) : impl_(std::make_unique<Impl>()) {
  InitSodium();
  std::error_code ec;
  std::filesystem::create_directories(options.folder, ec);
  // Construction goes on without the folder: values then work in memory, and each failed write is
  // logged.
  if (ec) Debug::LogError("preferences: cannot create " + options.folder.string() + ": " + ec.message());
  filePath_ = options.folder / options.fileName;
  keyPath_ = options.folder / options.keyFileName;
  impl_->filePath = filePath_;
  impl_->keyPath = keyPath_;
  // Moved only after the paths above have been built from it.
  impl_->options = std::move(options);
  impl_->LoadKey();
  impl_->LoadFile();
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
FilePreferences::~FilePreferences() = default;

int32_t FilePreferences::GetInt(std::string_view key, int32_t defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Int);
  // The round trip through uint32_t keeps negatives: -1 is stored as ff ff ff ff.
  return plain ? static_cast<int32_t>(DecodeU32(*plain)) : defaultValue;
}
void FilePreferences::SetInt(std::string_view key, int32_t value) {
  impl_->Put(key, Kind::Int, EncodeU32(static_cast<uint32_t>(value)));
}
float FilePreferences::GetFloat(std::string_view key, float defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Float);
  return plain ? DecodeFloat(*plain) : defaultValue;
}
void FilePreferences::SetFloat(std::string_view key, float value) { impl_->Put(key, Kind::Float, EncodeFloat(value)); }
bool FilePreferences::GetBool(std::string_view key, bool defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Bool);
  // Open has already ensured one byte of 0 or 1.
  return plain ? (*plain)[0] == 1 : defaultValue;
}
void FilePreferences::SetBool(std::string_view key, bool value) {
  impl_->Put(key, Kind::Bool, std::string(1, value ? '\1' : '\0'));
}
std::string FilePreferences::GetString(std::string_view key, std::string_view defaultValue) {
  auto plain = impl_->Lookup(key, Kind::Text);
  return plain ? *plain : std::string(defaultValue);
}
void FilePreferences::SetString(std::string_view key, std::string_view value) { impl_->Put(key, Kind::Text, value); }
bool FilePreferences::HasKey(std::string_view key) { return impl_->Lookup(key, std::nullopt).has_value(); }
void FilePreferences::DeleteKey(std::string_view key) {
  auto it = impl_->entries.find(key);
  // An absent key costs no disk write.
  if (it == impl_->entries.end()) return;
  impl_->entries.erase(it);
  impl_->Save();
}
// Writes a header-only file, even when there was nothing to clear; the key file stays.
void FilePreferences::DeleteAll() {
  impl_->entries.clear();
  impl_->Save();
}
bool FilePreferences::Save() { return impl_->Save(); }

}  // namespace chroma
