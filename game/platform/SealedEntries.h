#pragma once
// The reading of sealed entries that the two tamper-checked preference
// stores share (FilePreferences on the desktop, StoragePreferences in the
// browser): they seal differently, but an entry that fails its check is
// dropped, logged and reported the same way.
#include <optional>
#include <string>
#include <string_view>

namespace chroma::sealed {

// Logs the entry that failed its check (`where`: "in memory", "in the file")
// and calls the preference-tamper callback (Obscured).
void ReportTampered(std::string_view name, std::string_view where);

// The plain bytes of the entry under `name` when it opens and holds `kind`
// (any kind when none is asked); an entry that fails to open is dropped and
// reported. `open(name, entry)` gives the plain bytes or nothing.
template <typename Entries, typename Kind, typename Open>
std::optional<std::string> Lookup(Entries& entries, std::string_view name, std::optional<Kind> kind, Open&& open) {
  auto it = entries.find(name);
  if (it == entries.end()) return std::nullopt;
  std::optional<std::string> plain = open(name, it->second);
  if (!plain) {
    std::string copy(name);
    entries.erase(it);
    ReportTampered(copy, "in memory");
    return std::nullopt;
  }
  if (kind && it->second.kind != *kind) return std::nullopt;
  return plain;
}

}  // namespace chroma::sealed
