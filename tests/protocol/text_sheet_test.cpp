/*
 * Table-driven checks of the path a word sheet takes from raw bytes to a verdict on a name. Text
 * is cut into lines, each line into cells, and the cells below the header become one flat word
 * list, which a WordFilter holds and CheckText consults. The early tests pin each stage on small
 * literals, so a failure there helps explain one further on. The last test reads the real asset
 * from disk and runs whole names against it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/text/NameCheck.h"

namespace chroma::text {
namespace {

using Words = std::vector<std::u16string>;

// A CR next to an LF is one break in either order, and pairs are taken from the left, so CR CR LF
// makes two breaks, not three. A trailing break leaves a final empty line, and empty text still
// gives one line, so front() on the result has something to return.
TEST(SplitLines, EveryBreakForm) {
  struct Case {
    std::u16string text;
    Words lines;
  };
  const Case cases[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n\rb", {u"a", u"b"}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\rb", {u"a", u"b"}},
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {u"a\n\r\nb", {u"a", u"", u"b"}},   // LF CR, then LF
      {u"a\r\r\nb", {u"a", u"", u"b"}},   // CR, then CR LF
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\n", {u"a", u""}},
      {u"\na", {u"", u"a"}},
      {u"", {u""}},
      {u"abc", {u"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << Utf16ToUtf8(c.text);
}

// The rows fit one rule: a comma splits when an even number of quotes follows it. In "x,y",z the
// first comma has one quote after it and stays, the second has none and splits. Quotes remain in
// the cells here; ParseSheet trims them.
TEST(SplitCells, CommasOutsideQuotes) {
  struct Case {
    std::u16string line;
    Words cells;
  };
  const Case cases[] = {
      {u"a,b,c", {u"a", u"b", u"c"}},
      {u"\"x,y\",z", {u"\"x,y\"", u"z"}},
      {u"a,\"b,c\"", {u"a", u"\"b,c\""}},
      {u"a,\"b,c\",\"d,e\",f", {u"a", u"\"b,c\"", u"\"d,e\"", u"f"}},
      {u"a\"b,c", {u"a\"b", u"c"}},    // no quote after the comma: it splits
      {u"a,b\"c", {u"a,b\"c"}},        // one quote after the comma: it does not
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
      {u",,", {u"", u"", u""}},
      {u"", {u""}},
      {u"\"\"", {u"\"\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCells(c.line), c.cells) << Utf16ToUtf8(c.line);
}

TEST(ParseSheet, WordsInOrder) {
  struct Case {
    const char* label;
    std::u16string text;
    Words words;
  };
  // The rows also fix the order of the steps. The first cell is tested for emptiness before
  // trimming, so a cell of two quotes does not skip its line, though it then trims to nothing and
  // drops. End quotes go before backslashes: "\"x" becomes \"x and then "x, where the reverse
  // order would give x.
  const Case cases[] = {
      {"first cell empty skips the line", u"A,B\n,word\nok,fine", {u"ok", u"fine"}},
      {"empty lines skipped", u"A\n\nx\n\n", {u"x"}},
      {"quoted cell with a comma is one word", u"A,B\n\"a,b\",c", {u"a,b", u"c"}},
      {"cells beyond the header ignored", u"A,B\n1,2,3,4", {u"1", u"2"}},
      {"short lines keep their cells", u"A,B,C\nx", {u"x"}},
      {"header with a quoted comma counts one column", u"\"A,B\",C\nx,y,z", {u"x", u"y"}},
      {"doubled quote inside stays", u"A\n\"say \"\"hi\"\" now\"", {u"say \"\"hi\"\" now"}},
      {"all end quotes trimmed", u"A\n\"\"\"x\"\"\"", {u"x"}},
      {"inner quote stays", u"A\nab\"\"cd", {u"ab\"\"cd"}},
      {"backslashes removed anywhere", u"A\n\\a\\b\\", {u"ab"}},
      {"backslash inside quotes removed", u"A\n\"\\\"x\"", {u"\"x"}},
      {"quotes-only first cell is not empty", u"A,B\n\"\",x", {u"x"}},
      {"a word of only backslashes drops", u"A,B\n\\\\,x", {u"x"}},
      {"spaces are kept", u"A\n GM ", {u" GM "}},
      {"duplicates stay", u"A\nx\nx", {u"x", u"x"}},
      {"every line end", u"A\r\nx\ry\nz\n\rw\r\n", {u"x", u"y", u"z", u"w"}},
      {"header only", u"English,Korean", {}},
      {"empty text", u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSheet(c.text), c.words) << c.label;
}

TEST(FromSheet, DecodesUtf8AndFilters) {
  const WordFilter filter = WordFilter::FromSheet(
      "English,Korean,Italian,Russian\r\n"
      "admin,\xEC\x9A\xB4\xEC\x98\x81\xEC\x9E\x90,cazzo,\xD0\xB0\xD0\xB4\xD0\xBC\xD0\xB8\xD0\xBD\r\n"
      ",ignored,ignored,ignored\r\n");
  EXPECT_EQ(filter.words(), (Words{u"admin", u"운영자", u"cazzo", u"админ"}));
  EXPECT_TRUE(filter.Contains(u"운영자님"));
  EXPECT_TRUE(filter.Contains(u"главадмин"));
  EXPECT_FALSE(filter.Contains(u"ignored"));
}

// The path starts from this source file's location as the compiler recorded it. A file that cannot
// be opened gives an empty string, which the caller asserts against.
std::string ReadShippedSheet() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets" / "FilteringSheet.csv";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped sheet must refuse the reserved names in their usual spellings
// without refusing ordinary names that merely contain a short word.
TEST(ShippedSheet, RefusesReservedNamesOnly) {
  const std::string csv = ReadShippedSheet();
  ASSERT_FALSE(csv.empty());
  const auto lines = SplitLines(Utf8ToUtf16(csv));
  EXPECT_EQ(SplitCells(lines.front()), (Words{u"English", u"Korean", u"Italian", u"Russian"}));
  const WordFilter filter = WordFilter::FromSheet(csv);
  EXPECT_GT(filter.words().size(), 300u);

  // EXPECT rather than ASSERT lets the loop go on, so one run reports each name that slips
  // through.
  for (const std::u16string name :
       {u"admin", u"Admin", u"ADMIN", u"Admin1", u"xXadminXx", u"Moderator", u"Official", u"SYSTEM",
        u"Support", u"[GM]Kim", u"GM_Lee", u"GameMaster", u"Developer", u"운영자", u"관리자입니다", u"Админ",
        u"модератор", u"Amministra", u"fuckyou", u"FUCK", u"Shithead", u"씨발", u"병신아", u"cazzone",
        u"Stronzo", u"сука", u"Пиздец"}) {
    EXPECT_FALSE(CheckText(name, 10, filter)) << Utf16ToUtf8(name);
  }
  // A sheet entry broad enough to refuse one of these names fails here, so check this list when
  // adding short words.
  for (const std::u16string name :
       {u"Cassandra", u"Hancock", u"Dickens", u"grape", u"therapist", u"Sigmund", u"dogma", u"modest",
        u"Modric", u"Nazir", u"Negroni", u"Fukuda", u"Analyst", u"Shiba", u"Dev.Kim", u"raccoon", u"torpedo",
        u"pedicure", u"Ecosys", u"김철수", u"시바견", u"졸라맨", u"корабля", u"рубля", u"небо", u"мандарин",
        u"Жидкость", u"Marco_99", u"Иван.П", u"Giulia-R"}) {
    EXPECT_TRUE(CheckText(name, 10, filter)) << Utf16ToUtf8(name);
  }
}

}  // namespace
}  // namespace chroma::text
