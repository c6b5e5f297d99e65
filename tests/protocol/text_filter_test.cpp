#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "protocol/text/NameCheck.h"

namespace chroma::text {
namespace {

using Words = std::vector<std::u16string>;

bool NaiveContains(const Words& words, std::u16string_view value) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::u16string& w) { return value.find(w) != std::u16string_view::npos; });
}

TEST(WordFilter, DefaultHoldsNothing) {
  const WordFilter filter;
  EXPECT_TRUE(filter.words().empty());
  EXPECT_FALSE(filter.Contains(u""));
  EXPECT_FALSE(filter.Contains(u"anything"));
  EXPECT_FALSE(WordFilter(Words{}).Contains(u"anything"));
}

TEST(WordFilter, EmptyWordOccursEverywhere) {
  const WordFilter filter(Words{u"zzz", u""});
  EXPECT_TRUE(filter.Contains(u""));
  EXPECT_TRUE(filter.Contains(u"abc"));
  EXPECT_TRUE(NaiveContains(filter.words(), u"abc"));
}

TEST(WordFilter, OverlappingAndNestedWords) {
  struct Case {
    Words words;
    std::u16string text;
    bool found;
  };
  const Case cases[] = {
      {{u"he", u"she", u"his", u"hers"}, u"ushers", true},
      {{u"he", u"she", u"his", u"hers"}, u"hxsxhx", false},
      // A short word ending inside a longer branch: found through the fail chain.
      {{u"abcd", u"bc"}, u"abce", true},
      {{u"abcd", u"bcx"}, u"abcx", true},
      {{u"abcd", u"bcx"}, u"abcbcd", false},
      {{u"aab"}, u"aaaab", true},
      {{u"aab"}, u"aaaa", false},
      {{u"abab"}, u"abaabab", true},
      {{u"word"}, u"word", true},
      {{u"word"}, u"wor", false},
      {{u"longer than the text"}, u"longer", false},
      // Case-sensitive, ordinal.
      {{u"Admin"}, u"admin", false},
      {{u"Admin"}, u"xAdmin", true},
      // Code units, not characters: half of a surrogate pair is a substring.
      {{u"\U0001F600"}, u"a\U0001F600b", true},
      {{std::u16string{0xD83D}}, u"a\U0001F600", true},
      {{std::u16string{0xDE00}}, u"a\U0001F601", false},
      {{std::u16string(u"\uFFFF\0x", 3)}, std::u16string(u"y\uFFFF\0x", 4), true},
      {{std::u16string(u"\uFFFF\0x", 3)}, u"\uFFFFx", false},
  };
  for (const auto& c : cases) {
    const WordFilter filter(c.words);
    EXPECT_EQ(filter.Contains(c.text), c.found) << Utf16ToUtf8(c.text);
    EXPECT_EQ(NaiveContains(c.words, c.text), c.found) << Utf16ToUtf8(c.text);
  }
}

TEST(WordFilter, KeepsWordsInOrderAndSurvivesCopy) {
  WordFilter copy;
  {
    const WordFilter original(Words{u"b", u"a", u"b"});
    EXPECT_EQ(original.words(), (Words{u"b", u"a", u"b"}));
    copy = original;
  }
  EXPECT_TRUE(copy.Contains(u"xa"));
  EXPECT_FALSE(copy.Contains(u"xyz"));
}

// The automaton must answer exactly as walking the list does. A small
// alphabet (with a Hangul syllable and a surrogate pair's halves) makes
// partial matches, shared prefixes and fail transitions frequent.
void ExpectAgreement(std::uint32_t seed, int rounds, const std::u16string& extraWord) {
  const std::u16string alphabet = u"abca\uAC00\xD83D\xDE00";
  std::mt19937 rng(seed);
  auto randomText = [&](int maxLength) {
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::u16string s(length(rng), u' ');
    for (auto& c : s) c = alphabet[pick(rng)];
    return s;
  };
  int found = 0;
  int checks = 0;
  for (int round = 0; round < rounds; ++round) {
    Words words(std::uniform_int_distribution<int>(1, 40)(rng));
    for (auto& w : words) {
      do {
        w = randomText(6);
      } while (w.empty());
    }
    if (!extraWord.empty()) words.insert(words.begin() + words.size() / 2, extraWord);
    const WordFilter filter(words);
    for (int t = 0; t < 100; ++t) {
      const std::u16string text = randomText(12);
      const bool expected = NaiveContains(words, text);
      ASSERT_EQ(filter.Contains(text), expected) << "round " << round << " text " << Utf16ToUtf8(text);
      found += expected ? 1 : 0;
      ++checks;
    }
  }
  // Both answers must have come up often enough for the comparison to mean something.
  EXPECT_GT(found, checks / 10);
  EXPECT_LT(found, checks - checks / 10);
}

TEST(WordFilter, AgreesWithWalkingTheList) { ExpectAgreement(20261222, 300, u""); }

// A word made of tens of thousands of different code units leaves room for
// full transition rows on only a few states; every other state then goes
// through its sparse edges and fail links.
TEST(WordFilter, AgreesWithWalkingTheListWithAWideAlphabet) {
  std::u16string wide;
  for (char16_t c = 0x4E00; c < 0x4E00 + 30000; ++c) wide.push_back(c);
  ExpectAgreement(77, 60, wide);
  const WordFilter filter({wide, u"abc", u"\u4E01\u4E02"});
  EXPECT_TRUE(filter.Contains(u"x\u4E01\u4E02"));
  EXPECT_TRUE(filter.Contains(wide));
  EXPECT_FALSE(WordFilter({wide}).Contains(wide.substr(1)));
}

}  // namespace
}  // namespace chroma::text
