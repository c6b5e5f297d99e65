// The word-sheet parser and the forbidden-word automaton: any bytes as a
// sheet (UTF-8, as the asset is read). The automaton must answer as walking
// the parsed list and testing each word does, for every line of the input
// and for the whole input, which hold the sheet's own words and the texts
// around them. The seeds are small sheets and the head of the shipped one:
// the list walk is quadratic, and a 5 KB sheet is some 150 inputs a second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/text/NameCheck.h"

using namespace chroma::text;

namespace {

bool ContainsByList(const std::vector<std::u16string>& words, std::u16string_view value) {
  for (const auto& w : words)
    if (value.find(w) != std::u16string_view::npos) return true;
  return false;
}

void Check(const WordFilter& filter, std::u16string_view value) {
  if (filter.Contains(value) != ContainsByList(filter.words(), value)) {
    std::fprintf(stderr, "fuzz_word_sheet: the automaton and the list disagree on a text of %zu units\n",
                 value.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = Utf8ToUtf16(bytes);
  const WordFilter filter = WordFilter::FromSheet(bytes);
  // The parser's words are the ones the filter holds.
  if (filter.words() != ParseSheet(text)) std::abort();
  Check(filter, text);
  for (const auto& line : SplitLines(text)) Check(filter, line);
  return 0;
}
