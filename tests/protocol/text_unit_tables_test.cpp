// The character rules of a display name look each code unit up in bit
// tables. These tests hold them to the rules written out the long way (the
// lists of units and ranges compared one by one, as the check once did):
// every one of the 65,536 units, alone and inside a name, and a table of
// names built to sit on the edges of the ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "protocol/text/NameCheck.h"

namespace chroma::text {
namespace {

// The rules the long way.
bool SpecialTheLongWay(char16_t c) {
  // The string is built from a literal, so it ends before the terminating zero and U+0000 is not
  // found here; the invisible ranges catch that unit. Space, comma, hyphen, full stop and
  // underscore are not in the list, so they pass.
  static const std::u16string kUnits =
      u"!\"#$%&'()*+/:;<=>?@\\^`|~\u2014\u2018\u2019\u201C\u201D\u2026\u3001\u3002\u3008\u3009\u300A\u300B"
      u"\u300C\u300D\u3010\u3011\uFF01\uFF08\uFF09\uFF0C\uFF1A\uFF1B\uFF1F\uFFE5";
  return kUnits.find(c) != std::u16string::npos;
}

// The first range runs from high surrogate D83C through every low surrogate, so a pair is caught
// by its second half even when its first lies below the range. U+1D11E is D834 DD1E: D834 passes,
// DD1E does not.
bool EmojiTheLongWay(char16_t c) { return (c >= 0xD83C && c <= 0xDFFF) || (c >= 0x1F30 && c <= 0x1F5F); }

bool InvisibleTheLongWay(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  // Both ends belong to the range, and a single unit is written with first equal to last.
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x0600, 0x0605},
      {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2},
      {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x2060, 0x206F}, {0x2800, 0x2800}, {0x3164, 0x3164}, {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF},
  };
  for (const auto& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

eNameRefusal ReasonTheLongWay(std::u16string_view value, int maxLength, const WordFilter& filter) {
  // Length is counted in code units, so a surrogate pair counts as two. The signed type keeps the
  // comparison with the int limit free of unsigned conversion.
  const auto length = static_cast<long long>(value.size());
  if (length < 3 || length > maxLength) return eNameRefusal::Length;
  // White space is refused here only at the two ends; "ab cd" gets past this step and its plain
  // space is in none of the three unit lists.
  if (!value.empty() && (IsUnicodeWhiteSpace(value.front()) || IsUnicodeWhiteSpace(value.back())))
    return eNameRefusal::Character;
  for (char16_t c : value)
    if (SpecialTheLongWay(c) || EmojiTheLongWay(c) || InvisibleTheLongWay(c)) return eNameRefusal::Character;
  if (filter.Contains(value)) return eNameRefusal::Word;
  return eNameRefusal::None;
}

std::string Hex(char32_t c) {
  std::ostringstream out;
  // The cast makes the stream print a number, and the width applies to that number alone, since
  // "U+" is already written: 0x1F gives U+001F.
  out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << static_cast<uint32_t>(c);
  return out.str();
}

// Failing names are printed unit by unit, because many hold lone surrogates or units that would
// not show in the output.
std::string Units(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += Hex(c) + " ";
  return out;
}

TEST(UnitTables, EveryCodeUnitAnswersAsTheRulesSay) {
  // Neither name shape below can hold two z in a row, so the word filter never decides and the
  // answers rest on the characters.
  const WordFilter filter({u"zz"});
  int differences = 0;
  // The counter is wider than a code unit: a char16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const auto c = static_cast<char16_t>(u);
    const bool invisible = IsInvisibleChar(c), special = IsSpecialChar(c);
    const std::u16string alone(1, c);
    const bool emoji = HasEmojiChars(alone);
    // Five units here and four in the next name both fit the limits of 3 and 10, so length never
    // hides a character answer. The second name puts the unit last, where the white space rule
    // applies too.
    const std::u16string inside = std::u16string(u"ab") + c + u"cd";
    const std::u16string atEnd = std::u16string(u"abc") + c;
    bool same = invisible == InvisibleTheLongWay(c) && special == SpecialTheLongWay(c) && emoji == EmojiTheLongWay(c) &&
                HasInvisibleChar(inside) == InvisibleTheLongWay(c) && HasSpecialChar(inside) == SpecialTheLongWay(c) &&
                CheckTextReason(inside, 10, filter) == ReasonTheLongWay(inside, 10, filter) &&
                CheckTextReason(atEnd, 10, filter) == ReasonTheLongWay(atEnd, 10, filter);
    // Only the first ten differences are named, to keep a broken range from flooding the log; the
    // count goes on for the final check.
    if (!same && ++differences <= 10) ADD_FAILURE() << Hex(u) << " answers differently";
  }
  EXPECT_EQ(differences, 0);
}

TEST(UnitTables, NamesOnTheEdgesOfTheRangesAnswerAsTheRulesSay) {
  const WordFilter filter({u"admin", u"바보", u"\u200Bx"});
  // Each unit next to a range's first and last (and the range's ends
  // themselves), in every position of a name, beside words and white space.
  std::vector<char16_t> edges = {0x0000, 0x001F, 0x0020, 0x007E, 0x007F, 0x009F, 0x00A0, 0x00AC, 0x00AD,
                                 0x00AE, 0x034E, 0x034F, 0x0350, 0x05FF, 0x0600, 0x0605, 0x0606, 0x061B,
                                 0x061C, 0x061D, 0x06DD, 0x070F, 0x088F, 0x0890, 0x0891, 0x0892, 0x08E1,
                                 0x08E2, 0x08E3, 0x115E, 0x115F, 0x1160, 0x1161, 0x17B3, 0x17B4, 0x17B5,
                                 0x17B6, 0x180A, 0x180B, 0x180F, 0x1810, 0x1F2F, 0x1F30, 0x1F5F, 0x1F60,
                                 0x200A, 0x200B, 0x200F, 0x2010, 0x2027, 0x2028, 0x202E, 0x202F, 0x205F,
                                 0x2060, 0x206F, 0x2070, 0x27FF, 0x2800, 0x2801, 0x3163, 0x3164, 0x3165,
                                 0xD7FF, 0xD800, 0xD83B, 0xD83C, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFDCF,
                                 0xFDD0, 0xFDEF, 0xFDF0, 0xFDFF, 0xFE00, 0xFE0F, 0xFE10, 0xFEFE, 0xFEFF,
                                 0xFF00, 0xFF9F, 0xFFA0, 0xFFA1, 0xFFEF, 0xFFF0, 0xFFFB, 0xFFFC, 0xFFFD,
                                 0xFFFE, 0xFFFF};
  std::vector<std::u16string> names = {
      u"abc", u"admin", u"xadminx", u"바보야", u"Иван", u"ab cd", u" abc", u"abc ", u"\u3000abc",
      u"ab\u200Bxy", u"a\u200Bx", u"\U0001F600ab", u"ab\U0001D11E", u"\u00A0ab", u"ab\u00A0",
      u"a\u202Eb\u202Cc", u"a\uFEFFbc", u"한\u3164글", u"abcdefghij", u"abcdefghijk", u"ab",
  };
  for (char16_t c : edges) {
    names.push_back(std::u16string(1, c) + u"abc");
    names.push_back(u"ab" + std::u16string(1, c) + u"cd");
    names.push_back(u"abc" + std::u16string(1, c));
    // The unit splits the filter word "admin", so the word must not be found across it.
    names.push_back(u"adm" + std::u16string(1, c) + u"in");
    // Three units is the shortest length allowed, and the one length that also passes the limit of
    // 3 below, so the unit itself is judged under every limit.
    names.push_back(std::u16string(3, c));
  }
  for (const auto& name : names) {
    for (int maxLength : {3, 10, 12})
      EXPECT_EQ(CheckTextReason(name, maxLength, filter), ReasonTheLongWay(name, maxLength, filter))
          << Units(name) << "max " << maxLength;
    // These three helpers take no length limit, so they are compared on names that the full check
    // refuses for their length as well.
    EXPECT_EQ(HasInvisibleChar(name), std::any_of(name.begin(), name.end(), InvisibleTheLongWay)) << Units(name);
    EXPECT_EQ(HasEmojiChars(name), std::any_of(name.begin(), name.end(), EmojiTheLongWay)) << Units(name);
    EXPECT_EQ(HasSpecialChar(name), std::any_of(name.begin(), name.end(), SpecialTheLongWay)) << Units(name);
  }
}

}  // namespace
}  // namespace chroma::text
