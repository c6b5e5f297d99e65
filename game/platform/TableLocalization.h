#pragma once
// Localisation from one table per language, read from a folder: the file
// <Language>.txt (English.txt, Korean.txt, Italian.txt, Russian.txt), UTF-8,
// one "term<TAB>text" per line. Blank lines and lines starting with '#' are
// ignored; in the text, "\n" stands for a line break, "\t" for a tab and "\\"
// for a backslash. A term missing from the current language's table shows as
// its key, and is logged once per language.
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/platform/Localization.h"

namespace chroma {

class IPreferences;

class TableLocalization final : public ILocalization {
 public:
  using Table = std::map<std::string, std::string, std::less<>>;

  // The order languages are listed in when present.
  static const std::vector<std::string>& StandardLanguages();

  // Tables given directly (tests, tools). The first language current.
  explicit TableLocalization(std::vector<std::pair<std::string, Table>> tables);

  // Reads every <Language>.txt of `folder`: the four standard languages first,
  // in their order, then any others by name. Problems are logged; a folder
  // without tables gives a service with no language.
  static TableLocalization LoadFolder(const std::filesystem::path& folder);

  // Parses one table file's text. Malformed lines (no tab, empty term) and
  // repeated terms (the first is kept) are logged with `source` and line.
  static Table ParseTable(std::string_view text, std::string_view source);

  std::string GetTranslation(std::string_view term) override;
  std::string CurrentLanguage() const override { return current_; }
  bool SetCurrentLanguage(std::string_view name) override;
  std::vector<std::string> Languages() const override;

  const Table* TableOf(std::string_view language) const;

  // Remembers the language choice in `prefs` under `key`: the stored language
  // becomes current now (when the service has it), and every later change is
  // written there. `prefs` must outlive this service.
  void RememberIn(IPreferences* prefs, std::string key = "language");

 private:
  std::vector<std::pair<std::string, Table>> tables_;
  std::string current_;
  std::set<std::pair<std::string, std::string>, std::less<>> reportedMissing_;
  IPreferences* prefs_ = nullptr;
  std::string prefsKey_;
};

}  // namespace chroma
