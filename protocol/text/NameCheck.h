#pragma once
// Display-name rules shared by the game and the server.
//
// All text here is UTF-16 and every length or position counts UTF-16 code
// units, the way the game's texts are measured. The forbidden words come from
// a comma-separated sheet (a header line, then one word per cell in the
// header's columns) and are matched as exact, case-sensitive substrings.
//
// WordFilter compiles the word list once into an Aho-Corasick automaton over
// code units, so a check scans the name once whatever the size of the list;
// its answer is the same as walking the list and testing each word in turn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::text {

// Invalid UTF-8 becomes one U+FFFD per maximal ill-formed subsequence
// (the usual "substitution of maximal subparts" practice).
std::u16string Utf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Splits at CR LF, LF CR, LF or CR, tried in that order at each position.
// A text without a break is one line; a break at the end yields a last empty line.
std::vector<std::u16string> SplitLines(std::u16string_view text);
// Splits at every comma followed, to the end of the line, by an even number
// of double quotes (a comma outside a quoted cell). Always at least one cell.
std::vector<std::u16string> SplitCells(std::u16string_view line);
// The forbidden words of a sheet, in order: the header fixes the column count;
// a line whose first cell is empty is skipped; each kept cell loses its
// leading and trailing double quotes and every backslash; empty results are
// dropped. Quotes inside a cell stay; duplicates stay.
std::vector<std::u16string> ParseSheet(std::u16string_view text);

class WordFilter {
 public:
  WordFilter() = default;
  explicit WordFilter(std::vector<std::u16string> words);
  // The sheet text as stored in the asset (UTF-8).
  static WordFilter FromSheet(std::string_view csvTextUtf8);

  // True when any word occurs in value as an exact, case-sensitive substring.
  // An empty word occurs in every text, so a filter holding one refuses everything.
  bool Contains(std::u16string_view value) const;
  const std::vector<std::u16string>& words() const { return words_; }

 private:
  struct Node {
    std::uint32_t firstEdge = 0;  // edges_[firstEdge, firstEdge + edgeCount), sorted by class
    std::uint32_t edgeCount = 0;
    std::uint32_t fail = 0;       // longest proper suffix that is also a trie node
  };
  struct Edge {
    std::uint32_t unitClass;
    std::uint32_t next;  // a transition value (see kMatchBit)
  };

  std::uint32_t Step(std::uint32_t state, std::uint32_t unitClass) const;
  void Build();

  std::vector<std::u16string> words_;
  // Code unit -> class; class 0 is every unit that no word contains.
  std::vector<std::uint32_t> unitClass_;
  std::uint32_t classCount_ = 0;
  // States are numbered breadth first, so the first denseStates_ are the
  // shallowest ones, where a scan spends nearly all its steps. They get a full
  // row of transitions (one load per code unit, whatever the list size); the
  // deeper ones keep sparse edges and fall back along their fail links.
  std::uint32_t denseStates_ = 0;
  std::vector<std::uint32_t> dense_;  // denseStates_ x classCount_ transition values
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  bool matchesEverything_ = false;  // the list holds the empty word
};

// The Unicode white-space class: tab, LF, VT, FF, CR, U+0085 and the space,
// line and paragraph separators (U+0020, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsUnicodeWhiteSpace(char16_t c);
bool HasFirstEmpty(std::u16string_view value);   // begins with white space
bool HasLastEmpty(std::u16string_view value);    // ends with white space
bool HasSpecialChar(std::u16string_view value);  // holds one of the 48 refused punctuation marks
bool IsSpecialChar(char16_t c);
bool HasEmojiChars(std::u16string_view value);   // holds a unit in D83C-DBFF, DC00-DFFF or 1F30-1F5F
// Holds a character that shows nothing or changes how the text around it is
// shown: control characters (a tab inside a name among them), format
// characters (zero-width space and joiners, the direction marks, embeddings,
// overrides and isolates, the byte-order mark, the soft hyphen), the line and
// paragraph separators, variation selectors, the Hangul fillers, the braille
// blank and noncharacters.
bool HasInvisibleChar(std::u16string_view value);
bool IsInvisibleChar(char16_t c);

// Why a display name is refused, by the rule that refuses it first: the
// length, then the characters (white space at either end, refused
// punctuation, emoji code units, invisible or direction-changing
// characters), then the forbidden words. A name taken by another player is
// the backend's answer, not a rule of the text; it has a reason of its own so
// that callers can say so in the same terms.
enum class eNameRefusal {
  None,         // acceptable
  Length,       // fewer than 3 or more than maxLength code units
  Character,    // a character not allowed in a name (or at its ends)
  Word,         // holds a forbidden word
  Taken,        // held by another player (never returned by the check)
};

// The first rule that refuses value, or None when it is acceptable.
eNameRefusal CheckTextReason(std::u16string_view value, int maxLength, const WordFilter& filter);

// True when value is an acceptable display name: 3..maxLength code units, no
// white space at either end, no refused punctuation, no emoji code units, no
// invisible or direction-changing character, and no forbidden word of the
// filter. The same as CheckTextReason(...) == eNameRefusal::None.
bool CheckText(std::u16string_view value, int maxLength, const WordFilter& filter);

}  // namespace chroma::text
