// The shipped tables as the game fills its texts from them: every language
// holds every term with a text, and each term's text carries the same
// placeholders in every language: "{0}"-style parameters the game replaces,
// line breaks, and rich-text tags.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/platform/Localization.h"
#include "game/platform/TableLocalization.h"
#include "game/platform/Log.h"

namespace chroma {
namespace {

// The placeholders of a text, each kind sorted: parameters, tags, and the
// number of line breaks.
struct Placeholders {
  std::multiset<std::string> parameters;
  std::multiset<std::string> tags;
  size_t lineBreaks = 0;
  bool operator==(const Placeholders&) const = default;
};

Placeholders Of(const std::string& text) {
  static const std::regex parameter(R"(\{[0-9]+(:[^}]*)?\})");
  static const std::regex tag(R"(</?[a-z]+(=[^>]*)?>)");
  Placeholders p;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), parameter); it != std::sregex_iterator(); ++it)
    p.parameters.insert(it->str());
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
    p.tags.insert(it->str());
  for (char c : text) p.lineBreaks += c == '\n';
  return p;
}

std::string Describe(const Placeholders& p) {
  std::string out = "parameters:";
  for (const auto& s : p.parameters) out += " " + s;
  out += " tags:";
  for (const auto& s : p.tags) out += " " + s;
  return out + " line breaks: " + std::to_string(p.lineBreaks);
}

TEST(ShippedTables, EveryTermHasATextWithTheSamePlaceholdersInEveryLanguage) {
  Debug::SetQuiet(true);
  const auto loc = TableLocalization::LoadFolder(CHROMA_SOURCE_DIR "/assets/i18n");
  Debug::SetQuiet(false);
  ASSERT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Korean", "Italian", "Russian"}));
  const TableLocalization::Table& english = *loc.TableOf("English");
  ASSERT_FALSE(english.empty());
  for (const char* language : {"English", "Korean", "Italian", "Russian"}) {
    SCOPED_TRACE(language);
    const TableLocalization::Table& table = *loc.TableOf(language);
    for (const auto& [term, text] : table) EXPECT_TRUE(english.count(term)) << "not in English: " << term;
    for (const auto& [term, reference] : english) {
      auto it = table.find(term);
      if (it == table.end()) {
        ADD_FAILURE() << "missing " << term;
        continue;
      }
      EXPECT_FALSE(it->second.empty()) << term;
      EXPECT_EQ(Of(it->second), Of(reference))
          << term << ": " << Describe(Of(it->second)) << " where English has " << Describe(Of(reference));
    }
  }
}

// The check itself tells the kinds apart.
TEST(ShippedTables, PlaceholdersAreParametersTagsAndLineBreaks) {
  const Placeholders p = Of("<color=#FFD700>{0}</color> of {1:00}\nleft");
  EXPECT_EQ(p.parameters, (std::multiset<std::string>{"{0}", "{1:00}"}));
  EXPECT_EQ(p.tags, (std::multiset<std::string>{"<color=#FFD700>", "</color>"}));
  EXPECT_EQ(p.lineBreaks, 1u);
  EXPECT_FALSE(Of("{0}%") == Of("{1}%"));
  EXPECT_FALSE(Of("a\nb") == Of("a b"));
}

// The glossary beside the tables (assets/i18n/Glossary.tsv): for each game
// term, the one word each language uses for it, and the words it must not.
struct GlossaryWord {
  std::u32string word;
  std::vector<std::u32string> avoid;
};
using Glossary = std::map<std::string, std::map<std::string, GlossaryWord>>;

// Lower case for the letters of the four languages' scripts (Latin with
// Latin-1 accents, Cyrillic); Hangul has no case.
std::u32string Folded(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + static_cast<size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(n);
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x410 && cp <= 0x42F)) cp += 0x20;
    else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;
    out.push_back(cp);
  }
  return out;
}

Glossary LoadGlossary(const std::string& path, std::string& error) {
  Glossary g;
  std::ifstream in(path);
  if (!in) error = "cannot read " + path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream cellsOf(line);
    for (std::string cell; std::getline(cellsOf, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 3 || cells.size() > 4 || cells[2].empty()) {
      error += "line " + std::to_string(number) + " is not term, language, word[, not]\n";
      continue;
    }
    GlossaryWord w{Folded(cells[2]), {}};
    if (cells.size() == 4) {
      std::stringstream avoid(cells[3]);
      for (std::string a; std::getline(avoid, a, ',');)
        if (!a.empty()) w.avoid.push_back(Folded(a));
    }
    if (!g[cells[0]].emplace(cells[1], std::move(w)).second)
      error += "line " + std::to_string(number) + ": a second word for " + cells[0] + " in " + cells[1] + "\n";
  }
  return g;
}

// Whether `text` holds `word` as a word of its own or with the ending "s"
// or "ed" (the glossary's rule for the English side).
bool HasWord(const std::u32string& text, const std::u32string& word) {
  auto letter = [](char32_t c) { return (c >= 'a' && c <= 'z') || c >= 0xC0; };
  for (size_t at = text.find(word); at != std::u32string::npos; at = text.find(word, at + 1)) {
    if (at > 0 && letter(text[at - 1])) continue;
    size_t end = at + word.size();
    if (end < text.size() && text[end] == U's') ++end;
    else if (end + 1 < text.size() && text[end] == U'e' && text[end + 1] == U'd') end += 2;
    if (end >= text.size() || !letter(text[end])) return true;
  }
  return false;
}

TEST(ShippedTables, EveryLanguageUsesTheGlossarysWordForEachTerm) {
  std::string error;
  const Glossary glossary = LoadGlossary(CHROMA_SOURCE_DIR "/assets/i18n/Glossary.tsv", error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(glossary.empty());
  Debug::SetQuiet(true);
  const auto loc = TableLocalization::LoadFolder(CHROMA_SOURCE_DIR "/assets/i18n");
  Debug::SetQuiet(false);
  const TableLocalization::Table& english = *loc.TableOf("English");
  for (const auto& [term, words] : glossary) {
    SCOPED_TRACE(term);
    ASSERT_TRUE(words.count("English"));
    int uses = 0;
    for (const std::string& language : loc.Languages()) {
      auto w = words.find(language);
      ASSERT_NE(w, words.end()) << "no word for " << language;
      const TableLocalization::Table& table = *loc.TableOf(language);
      for (const auto& [key, reference] : english) {
        if (!HasWord(Folded(reference), words.at("English").word)) continue;
        ++uses;
        auto it = table.find(key);
        if (it == table.end()) continue;  // the key-set test reports it
        const std::u32string text = Folded(it->second);
        EXPECT_NE(text.find(w->second.word), std::u32string::npos)
            << language << " " << key << " lacks the glossary's word: \"" << it->second << "\"";
        for (const std::u32string& avoid : w->second.avoid)
          EXPECT_EQ(text.find(avoid), std::u32string::npos)
              << language << " " << key << " names the term another way: \"" << it->second << "\"";
      }
    }
    EXPECT_GT(uses, 0) << "no English text uses the term";
  }
}

// The English side's rule: a word of its own, or with "s" or "ed".
TEST(ShippedTables, GlossaryWordsAreFoundAsWords) {
  EXPECT_TRUE(HasWord(Folded("Watch an AD"), U"ad"));
  EXPECT_TRUE(HasWord(Folded("No ads, rewarded!"), U"ad"));
  EXPECT_TRUE(HasWord(Folded("Rewarded ad"), U"reward"));
  EXPECT_FALSE(HasWord(Folded("Its address is"), U"ad"));
  EXPECT_FALSE(HasWord(Folded("Bad luck"), U"ad"));
  EXPECT_EQ(Folded("ЛИХОРАДКА Ёж È"), Folded("лихорадка ёж è"));
}

}  // namespace
}  // namespace chroma
