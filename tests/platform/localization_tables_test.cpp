// The shipped tables as the game fills its texts from them: every language
// holds every term with a text, and each term's text carries the same
// placeholders in every language: "{0}"-style parameters the game replaces,
// line breaks, and rich-text tags.
#include <gtest/gtest.h>

#include <regex>
#include <set>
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

}  // namespace
}  // namespace chroma
