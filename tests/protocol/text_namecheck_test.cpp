/*
 * Pins down the rules for display names and the helpers they rest on, by tables of inputs with
 * their expected answers. One parameterized test runs each name through CheckTextReason and
 * CheckText with the same word filter and requires the two to agree. The character classes are
 * swept over the 16-bit code units, so their members are fixed exactly. The last tests cover the
 * UTF-8 and UTF-16 conversions, which the failure messages here use as well.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "protocol/text/NameCheck.h"

namespace chroma::text {
namespace {

// One row of the table. The label appears in failure messages and also becomes the test's name, so
// it must stay unique once its punctuation is replaced.
struct NameCase {
  const char* label;
  std::u16string name;
  eNameRefusal reason;  // None: accepted
};

class CheckTextTable : public ::testing::TestWithParam<NameCase> {};

// The reason is the first rule that refuses the name, and the check accepts
// exactly the names with no reason.
TEST_P(CheckTextTable, AcceptsOrRefusesForItsReason) {
  // One word each in Latin, Hangul and Cyrillic script, so matching isn't tested on ASCII alone.
  const WordFilter filter({u"admin", u"바보", u"хуй"});
  const NameCase& c = GetParam();
  EXPECT_EQ(CheckTextReason(c.name, 10, filter), c.reason) << c.label << ": " << Utf16ToUtf8(c.name);
  // Ties the yes-or-no answer to the reason, so the two functions can't drift apart unnoticed.
  EXPECT_EQ(CheckText(c.name, 10, filter), c.reason == eNameRefusal::None) << c.label;
}

// Rules apply in the order length, characters, words. "admin!admin!" has 12 units and breaks all
// three, so it reports Length; "admin!" has 6 and reports Character; "admin" alone reports Word.
// Limits are tested from both sides: U+1F2F and U+1F60 pass while U+1F30 and U+1F5F, the ends of
// the refused run, do not. A new row that breaks several rules must name the earliest.
INSTANTIATE_TEST_SUITE_P(
    DisplayNames, CheckTextTable,
    ::testing::Values(
        // Length: 3..10 code units.
        NameCase{"2 units", u"ab", eNameRefusal::Length},
        NameCase{"3 units", u"abc", eNameRefusal::None},
        NameCase{"10 units", u"abcdefghij", eNameRefusal::None},
        NameCase{"11 units", u"abcdefghijk", eNameRefusal::Length},
        NameCase{"empty", u"", eNameRefusal::Length},
        NameCase{"10 Hangul syllables", u"가나다라마바사아자차", eNameRefusal::None},
        NameCase{"11 Hangul syllables", u"가나다라마바사아자차카", eNameRefusal::Length},
        NameCase{"Cyrillic", u"Иван", eNameRefusal::None},
        // White space only matters at the ends.
        NameCase{"inner space", u"ab cd", eNameRefusal::None},
        NameCase{"leading space", u" abcd", eNameRefusal::Character},
        NameCase{"trailing space", u"abcd ", eNameRefusal::Character},
        NameCase{"leading tab", u"\tabcd", eNameRefusal::Character},
        NameCase{"trailing tab", u"abcd\t", eNameRefusal::Character},
        NameCase{"leading ideographic space", u"\u3000abcd", eNameRefusal::Character},
        NameCase{"trailing ideographic space", u"abcd\u3000", eNameRefusal::Character},
        NameCase{"trailing no-break space", u"abcd\u00A0", eNameRefusal::Character},
        NameCase{"trailing line feed", u"abcd\n", eNameRefusal::Character},
        NameCase{"leading next line", u"\u0085abcd", eNameRefusal::Character},
        NameCase{"trailing en quad", u"abcd\u2000", eNameRefusal::Character},
        NameCase{"trailing hair space", u"abcd\u200A", eNameRefusal::Character},
        NameCase{"inner ideographic space", u"ab\u3000cd", eNameRefusal::None},
        NameCase{"only spaces", u"   ", eNameRefusal::Character},
        // Characters that show nothing or turn the text around, anywhere.
        NameCase{"inner tab", u"ab\tcd", eNameRefusal::Character},
        NameCase{"inner NUL", std::u16string(u"ab\0cd", 5), eNameRefusal::Character},
        NameCase{"inner line feed", u"ab\ncd", eNameRefusal::Character},
        NameCase{"inner C1 control", u"ab\u0090cd", eNameRefusal::Character},
        NameCase{"zero width space", u"abcd\u200B", eNameRefusal::Character},
        NameCase{"zero width joiner", u"ab\u200Dcd", eNameRefusal::Character},
        NameCase{"right-to-left mark", u"ab\u200Fcd", eNameRefusal::Character},
        NameCase{"right-to-left override", u"\u202Eabcd", eNameRefusal::Character},
        NameCase{"first strong isolate", u"ab\u2068cd", eNameRefusal::Character},
        NameCase{"word joiner", u"ab\u2060cd", eNameRefusal::Character},
        NameCase{"byte-order mark", u"\uFEFFabcd", eNameRefusal::Character},
        NameCase{"soft hyphen", u"ab\u00ADcd", eNameRefusal::Character},
        NameCase{"Arabic letter mark", u"ab\u061Ccd", eNameRefusal::Character},
        NameCase{"Hangul filler", u"ab\u3164cd", eNameRefusal::Character},
        NameCase{"variation selector", u"ab\uFE0Fcd", eNameRefusal::Character},
        NameCase{"line separator", u"ab\u2028cd", eNameRefusal::Character},
        NameCase{"narrow no-break space inside", u"ab\u202Fcd", eNameRefusal::None},
        NameCase{"combining acute accent", u"cafe\u0301", eNameRefusal::None},
        // Punctuation.
        NameCase{"full stop", u"a.bc", eNameRefusal::None},
        NameCase{"hyphen-minus", u"a-bc", eNameRefusal::None},
        NameCase{"low line", u"a_bc", eNameRefusal::None},
        NameCase{"comma", u"a,bc", eNameRefusal::None},
        NameCase{"square and curly brackets", u"[a]{b}", eNameRefusal::None},
        NameCase{"exclamation mark", u"abc!", eNameRefusal::Character},
        NameCase{"commercial at", u"a@bc", eNameRefusal::Character},
        NameCase{"ideographic full stop", u"abc\u3002", eNameRefusal::Character},
        NameCase{"reverse solidus", u"ab\\c", eNameRefusal::Character},
        NameCase{"full-width yen", u"abc\uFFE5", eNameRefusal::Character},
        // Emoji code units.
        NameCase{"U+1F600 outside the BMP", u"abc\U0001F600", eNameRefusal::Character},
        NameCase{"U+10000 (low surrogate)", u"abc\U00010000", eNameRefusal::Character},
        NameCase{"Greek U+1F30", u"abc\u1F30", eNameRefusal::Character},
        NameCase{"Greek U+1F5F", u"abc\u1F5F", eNameRefusal::Character},
        NameCase{"Greek U+1F2F", u"abc\u1F2F", eNameRefusal::None},
        NameCase{"Greek U+1F60", u"abc\u1F60", eNameRefusal::None},
        NameCase{"heavy black heart U+2764", u"abc\u2764", eNameRefusal::None},
        // Forbidden words: exact case only.
        NameCase{"forbidden word alone", u"admin", eNameRefusal::Word},
        NameCase{"forbidden word inside", u"xadminx", eNameRefusal::Word},
        NameCase{"forbidden word other case", u"Admin", eNameRefusal::None},
        NameCase{"forbidden word upper case", u"ADMIN99", eNameRefusal::None},
        NameCase{"forbidden Hangul word", u"나는바보야", eNameRefusal::Word},
        NameCase{"forbidden Cyrillic word", u"нахуй", eNameRefusal::Word},
        NameCase{"Cyrillic other case", u"ХУЙня", eNameRefusal::None},
        // Several rules at once: the first in the check's order names the reason.
        NameCase{"too long, a refused mark and a word", u"admin!admin!", eNameRefusal::Length},
        NameCase{"a refused mark and a word", u"admin!", eNameRefusal::Character},
        NameCase{"an invisible character and a word", u"admin\u200B", eNameRefusal::Character}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "2 units"
      // becomes "2_units". Two labels that differ only in punctuation would collide.
      std::string name = info.param.label;
      for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A name needs at least 3 units, so with a maximum of 2 no length fits. The -1 case needs a signed
// comparison: turned into an unsigned size it would become a huge limit and let the name in.
TEST(CheckText, MaxLengthBelowThreeRefusesEverything) {
  const WordFilter none;
  EXPECT_TRUE(CheckText(u"abc", 3, none));
  EXPECT_FALSE(CheckText(u"abc", 2, none));
  EXPECT_FALSE(CheckText(u"abc", 0, none));
  EXPECT_FALSE(CheckText(u"abc", -1, none));
}

TEST(CheckText, LengthCountsUtf16Units) {
  const WordFilter none;
  // Two Latin letters and one astral character are four units: long enough,
  // but the surrogates refuse it; the length rule alone would accept it.
  const std::u16string name = u"ab\U0001D11E";
  // Guards the premise: 2 letters plus a surrogate pair make 4 units. If the literal were encoded
  // otherwise, the refusal below would prove something else.
  ASSERT_EQ(name.size(), 4u);
  EXPECT_FALSE(CheckText(name, 10, none));
  EXPECT_FALSE(CheckText(u"abcdefghi\u00E9\u00E9", 10, none));  // 11 units
}

TEST(SpecialChars, ExactlyFortyEightUnitsAreRefused) {
  int count = 0;
  // The counter is wider than char16_t on purpose, since a 16-bit one would wrap from 0xFFFF to 0
  // and the loop would not end.
  for (char32_t c = 0; c <= 0xFFFF; ++c) count += IsSpecialChar(static_cast<char16_t>(c)) ? 1 : 0;
  EXPECT_EQ(count, 48);

  const std::u16string refused =
      u"!\"#$%&'()*+/:;<=>?@\\^`|~\u2014\u2018\u2019\u201C\u201D\u2026\u3001\u3002\u3008\u3009\u300A\u300B"
      u"\u300C\u300D\u3010\u3011\uFF01\uFF08\uFF09\uFF0C\uFF1A\uFF1B\uFF1F\uFFE5";
  // The sweep finds 48 units and the 48 different ones listed are each refused, so no unlisted
  // unit can be. Adding a refused character means changing the list and both counts.
  ASSERT_EQ(refused.size(), 48u);
  for (const char16_t c : refused) {
    EXPECT_TRUE(IsSpecialChar(c)) << std::hex << static_cast<int>(c);
    // Placed in the middle, to show that the search covers more than the ends of the text.
    EXPECT_TRUE(HasSpecialChar(std::u16string(u"ab") + c + u"cd"));
  }
  // Near misses that must stay allowed: the en dash U+2013 stands right beside the refused em dash
  // U+2014, and the full-width full stop U+FF0E is close to other refused full-width marks.
  for (const char16_t c : std::u16string(u" .,-_[]{}aZ09가Жè\u00B7\u2013\uFF0E")) {
    EXPECT_FALSE(IsSpecialChar(c)) << std::hex << static_cast<int>(c);
  }
}

TEST(WhiteSpace, UnicodeClassAtEitherEnd) {
  const std::u16string spaces =
      u"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
      u"\u2028\u2029\u202F\u205F\u3000";
  int count = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) count += IsUnicodeWhiteSpace(static_cast<char16_t>(c)) ? 1 : 0;
  // Equal counts, together with the checks on each listed character below, mean that the class
  // holds these 25 units and nothing more.
  EXPECT_EQ(count, static_cast<int>(spaces.size()));
  for (const char16_t c : spaces) {
    const std::u16string s(1, c);
    EXPECT_TRUE(HasFirstEmpty(s + u"ab")) << std::hex << static_cast<int>(c);
    EXPECT_TRUE(HasLastEmpty(u"ab" + s)) << std::hex << static_cast<int>(c);
    // The same character between two letters must not count, as these two functions look only at
    // the ends.
    EXPECT_FALSE(HasFirstEmpty(u"a" + s + u"b"));
    EXPECT_FALSE(HasLastEmpty(u"a" + s + u"b"));
  }
  // An empty text has no first or last unit to look at, so the answer is false for both.
  EXPECT_FALSE(HasFirstEmpty(u""));
  EXPECT_FALSE(HasLastEmpty(u""));
  // White space just before a final line feed: the line feed itself ends the text.
  EXPECT_TRUE(HasLastEmpty(u"ab \n"));
  // The line feed is white space itself, so nothing need stand before it.
  EXPECT_TRUE(HasLastEmpty(u"ab\n"));
}

TEST(Utf, Utf8ToUtf16ReplacesEachMaximalBadSequence) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  // One U+FFFD stands for the longest run that could still have begun a valid character. F0 9F 98
  // is a good start cut short, so it gives one. E0 can't be followed by 80, so E0 and the two
  // stray 80 bytes give three. A valid byte after a broken run is kept, as the "(" after C3 shows.
  // The NUL row passes its length, or the literal would end at the zero.
  const Case cases[] = {
      {"plain", u"plain"},
      {"\xEC\x9A\xB4\xEC\x98\x81\xEC\x9E\x90", u"운영자"},
      {"\xD0\x90\xD0\xB4", u"Ад"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\x80", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},
      {"\xC3(", u"\uFFFD("},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong lead
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},    // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF0\x9F\x98", u"\uFFFD"},                // truncated, one sequence
      {"\xF0\x9F\x98" "A", u"\uFFFDA"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << Utf16ToUtf8(c.out);
}

TEST(Utf, Utf16ToUtf8ReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"Ад운\U0001F600"), "\xD0\x90\xD0\xB4\xEC\x9A\xB4\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
  // EF BF BD is U+FFFD in UTF-8. The literal is split so that the b isn't read as part of the hex
  // escape.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xDC00, u'b'}), "a\xEF\xBF\xBD" "b");
  // A low surrogate before a high one is no pair, so each is replaced by itself.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // The high surrogate finds no partner in x; only the surrogate is replaced and x is kept.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
  // Only well-formed text makes the round trip unchanged, since a lone surrogate would come back
  // as U+FFFD.
  for (const std::u16string& s : {std::u16string(u"admin 관리자 админ"), std::u16string(u"\U0001F600\u2764\u00E9")}) {
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  }
}

}  // namespace
}  // namespace chroma::text
