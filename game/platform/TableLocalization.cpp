/*
 * Answers term lookups from in-memory tables, one per language, using the current language's
 * table. LoadFolder reads and orders the files, ParseTable turns each into a table, and the
 * constructor makes the first one current. From then on a switch goes through SetCurrentLanguage,
 * including the one that restores a remembered choice, so storing and notifying happen in one
 * place. The prefs_ function finds the preferences at the moment of use; while it is empty, no
 * choice is stored.
 */
#include "game/platform/TableLocalization.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "game/platform/Log.h"
#include "game/platform/Preferences.h"

namespace chroma {

const std::vector<std::string>& TableLocalization::StandardLanguages() {
  static const std::vector<std::string> names{"English", "Korean", "Italian", "Russian"};
  return names;
}

TableLocalization::TableLocalization(std::vector<std::pair<std::string, Table>> tables) : tables_(std::move(tables)) {
  if (!tables_.empty()) current_ = tables_.front().first;
}

namespace {

// One pass from left to right, so an escaped backslash followed by n stays a backslash and an n.
// An unknown escape or a lone backslash at the end is kept as written.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'n') {
        out.push_back('\n');
        ++i;
        continue;
      }
      if (next == 't') {
        out.push_back('\t');
        ++i;
        continue;
      }
      if (next == '\\') {
        out.push_back('\\');
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

TableLocalization::Table TableLocalization::ParseTable(std::string_view text, std::string_view source) {
  Table table;
  // A UTF-8 byte order mark would otherwise become part of the first term, or hide a leading '#'.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // Handles CRLF line ends, which LoadFolder passes on unchanged because it reads in binary
    // mode.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto where = [&] { return std::string(source) + ":" + std::to_string(lineNumber); };
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) {
      Debug::LogWarning("localization: " + where() + ": expected \"term<TAB>text\"; line ignored");
      continue;
    }
    // Only the first tab splits the line; later ones stay in the text.
    std::string term(line.substr(0, tab));
    if (!table.emplace(term, Unescape(line.substr(tab + 1))).second) {
      Debug::LogWarning("localization: " + where() + ": term \"" + term + "\" repeated; the first is kept");
    }
  }
  return table;
}

TableLocalization TableLocalization::LoadFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives no entries here and is logged below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  }
  if (ec) Debug::LogError("localization: cannot read " + folder.string() + ": " + ec.message());
  const auto& standard = StandardLanguages();
  // Names outside the standard list share rank 4 and fall back to name order: Korean gives (1,
  // "Korean"), French (4, "French") and Dutch (4, "Dutch"), so they sort as Korean, Dutch, French.
  auto rank = [&](const std::string& n) {
    auto it = std::find(standard.begin(), standard.end(), n);
    return std::make_pair(static_cast<size_t>(it - standard.begin()), n);
  };
  std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });

  std::vector<std::pair<std::string, Table>> tables;
  for (const auto& name : names) {
    auto path = folder / (name + ".txt");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Debug::LogError("localization: cannot read " + path.string());
      continue;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    tables.emplace_back(name, ParseTable(buffer.str(), path.string()));
  }
  if (tables.empty()) Debug::LogError("localization: no language tables in " + folder.string());
  for (const auto& n : standard) {
    // Looks at the names found, not the tables loaded, so an unreadable file is not logged again
    // as absent.
    if (std::find(names.begin(), names.end(), n) == names.end())
      Debug::LogWarning("localization: no table for " + n + " in " + folder.string());
  }
  return TableLocalization(std::move(tables));
}

const TableLocalization::Table* TableLocalization::TableOf(std::string_view language) const {
  for (const auto& [name, table] : tables_) {
    if (name == language) return &table;
  }
  return nullptr;
}

std::string TableLocalization::GetTranslation(std::string_view term) {
  if (const Table* table = TableOf(current_)) {
    auto it = table->find(term);
    if (it != table->end()) return it->second;
  }
  auto key = std::make_pair(current_, std::string(term));
  if (reportedMissing_.insert(key).second) {
    Debug::LogWarning("localization: term \"" + key.second + "\" missing in " +
                      (current_.empty() ? std::string("(no language)") : current_) + "; its key is shown");
  }
  return std::string(term);
}

bool TableLocalization::SetCurrentLanguage(std::string_view name) {
  if (!TableOf(name)) return false;
  // Choosing the current language again succeeds without a write or a notification.
  if (current_ == name) return true;
  current_ = std::string(name);
  if (IPreferences* prefs = prefs_ ? prefs_() : nullptr) prefs->SetString(prefsKey_, current_);
  NotifyLanguageChanged();
  return true;
}

std::vector<std::string> TableLocalization::Languages() const {
  std::vector<std::string> names;
  names.reserve(tables_.size());
  for (const auto& entry : tables_) names.push_back(entry.first);
  return names;
}

std::optional<std::string> TableLocalization::TermOf(std::string_view language, std::string_view text) const {
  const Table* table = TableOf(language);
  if (!table || text.empty()) return std::nullopt;
  // Searches by value in term order, so of two terms with the same text the one sorting first is
  // returned.
  for (const auto& [term, value] : *table)
    if (value == text) return term;
  return std::nullopt;
}

void TableLocalization::RememberIn(IPreferences* prefs, std::string key) {
  // A null `prefs` turns remembering off.
  prefs_ = prefs ? std::function<IPreferences*()>([prefs] { return prefs; }) : nullptr;
  prefsKey_ = std::move(key);
  RestoreRememberedLanguage();
}

void TableLocalization::RememberInPreferences(std::string key) {
  prefs_ = [] { return &Prefs::Backend(); };
  prefsKey_ = std::move(key);
  RestoreRememberedLanguage();
}

void TableLocalization::RestoreRememberedLanguage() {
  IPreferences* prefs = prefs_ ? prefs_() : nullptr;
  if (!prefs) return;
  std::string stored = prefs->GetString(prefsKey_);
  // A stored language without a table is ignored and stays stored. One that differs from the
  // current language is written back, unchanged, by SetCurrentLanguage.
  if (!stored.empty() && TableOf(stored)) SetCurrentLanguage(stored);
}

}  // namespace chroma
