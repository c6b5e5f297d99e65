#include "protocol/text/NameCheck.h"

#include <algorithm>
#include <map>

namespace chroma::text {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';
// A transition value is a state id, with this bit set when reaching the state
// means some word has just been seen.
constexpr std::uint32_t kMatchBit = 0x80000000u;
constexpr std::uint32_t kStateMask = ~kMatchBit;
// Cells of dense transition rows (4 bytes each): enough for the shallow
// levels of a list of many thousands of words, and a bound on memory when the
// words use many different code units.
constexpr std::uint32_t kDenseBudget = 1u << 18;

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string TrimQuotesAndBackslashes(std::u16string_view cell) {
  const auto first = cell.find_first_not_of(kQuote);
  if (first == std::u16string_view::npos) return {};
  const auto last = cell.find_last_not_of(kQuote);
  std::u16string word;
  word.reserve(last - first + 1);
  for (auto i = first; i <= last; ++i) {
    if (cell[i] != kBackslash) word.push_back(cell[i]);
  }
  return word;
}

}  // namespace

// Decoding follows the WHATWG UTF-8 decoder: a lead byte fixes how many
// continuation bytes follow and their allowed range (which rules out overlong
// forms, surrogates and code points above U+10FFFF); a byte outside that range
// ends the sequence with one U+FFFD and is then read again as a new lead.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  char32_t cp = 0;
  int needed = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned b = static_cast<unsigned char>(utf8[i]);
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        out.push_back(static_cast<char16_t>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        out.push_back(kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // Not consumed: the byte starts the next sequence.
      out.push_back(kReplacement);
      needed = 0;
      lower = 0x80;
      upper = 0xBF;
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (--needed == 0) AppendCodePoint(out, cp);
  }
  if (needed != 0) out.push_back(kReplacement);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CR LF and LF CR are one break each; a lone CR or LF is one break.
    const bool pair = i + 1 < text.size() && text[i + 1] == (c == u'\r' ? u'\n' : u'\r');
    i += pair ? 2 : 1;
    start = i;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::u16string> SplitCells(std::u16string_view line) {
  // A comma separates cells when the quotes after it, to the end of the line,
  // are even in number. Walking backwards keeps that count as we go.
  std::vector<std::size_t> cuts;
  std::size_t quotesAfter = 0;
  for (std::size_t i = line.size(); i-- > 0;) {
    if (line[i] == kQuote) {
      ++quotesAfter;
    } else if (line[i] == u',' && quotesAfter % 2 == 0) {
      cuts.push_back(i);
    }
  }
  std::vector<std::u16string> cells;
  cells.reserve(cuts.size() + 1);
  std::size_t start = 0;
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    cells.emplace_back(line.substr(start, *it - start));
    start = *it + 1;
  }
  cells.emplace_back(line.substr(start));
  return cells;
}

std::vector<std::u16string> ParseSheet(std::u16string_view text) {
  std::vector<std::u16string> words;
  const auto lines = SplitLines(text);
  const std::size_t columns = SplitCells(lines.front()).size();
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const auto cells = SplitCells(lines[l]);
    if (cells.empty() || cells.front().empty()) continue;
    const std::size_t count = std::min(columns, cells.size());
    for (std::size_t j = 0; j < count; ++j) {
      auto word = TrimQuotesAndBackslashes(cells[j]);
      if (!word.empty()) words.push_back(std::move(word));
    }
  }
  return words;
}

WordFilter::WordFilter(std::vector<std::u16string> words) : words_(std::move(words)) { Build(); }

WordFilter WordFilter::FromSheet(std::string_view csvTextUtf8) {
  return WordFilter(ParseSheet(Utf8ToUtf16(csvTextUtf8)));
}

// Construction: the code units of the words are numbered into classes; a
// trie is built over classes, renumbered breadth first, and given fail links
// in that order. Transition values carry kMatchBit when the target state ends
// a word or has a word ending at one of its suffixes, so a scan only looks at
// the value it just loaded. Dense rows are filled from the fail state's row,
// which is shallower and therefore already complete.
void WordFilter::Build() {
  unitClass_.assign(0x10000, 0);
  classCount_ = 1;
  for (const auto& word : words_) {
    if (word.empty()) matchesEverything_ = true;
    for (const char16_t unit : word) {
      if (unitClass_[unit] == 0) unitClass_[unit] = classCount_++;
    }
  }

  // Trie over classes, in insertion numbering.
  std::vector<std::map<std::uint32_t, std::uint32_t>> children(1);
  std::vector<bool> ends(1, false);
  for (const auto& word : words_) {
    std::uint32_t node = 0;
    for (const char16_t unit : word) {
      const auto next = static_cast<std::uint32_t>(children.size());
      auto [it, inserted] = children[node].try_emplace(unitClass_[unit], next);
      if (inserted) {
        children.emplace_back();
        ends.push_back(false);
      }
      node = it->second;
    }
    ends[node] = true;
  }

  // Breadth-first renumbering.
  const auto stateCount = static_cast<std::uint32_t>(children.size());
  std::vector<std::uint32_t> order;
  order.reserve(stateCount);
  std::vector<std::uint32_t> renumber(stateCount);
  order.push_back(0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    renumber[order[i]] = static_cast<std::uint32_t>(i);
    for (const auto& [unitClass, child] : children[order[i]]) order.push_back(child);
  }

  std::vector<bool> match(stateCount, false);
  nodes_.assign(stateCount, Node{});
  edges_.clear();
  edges_.reserve(stateCount - 1);
  for (std::uint32_t s = 0; s < stateCount; ++s) {
    const auto& kids = children[order[s]];
    match[s] = ends[order[s]];
    nodes_[s].firstEdge = static_cast<std::uint32_t>(edges_.size());
    nodes_[s].edgeCount = static_cast<std::uint32_t>(kids.size());
    for (const auto& [unitClass, child] : kids) edges_.push_back(Edge{unitClass, renumber[child]});
  }
  children.clear();

  denseStates_ = std::clamp<std::uint32_t>(kDenseBudget / classCount_, 1, stateCount);
  dense_.assign(std::size_t{denseStates_} * classCount_, 0);

  // Fail links and match flags; states in id order are in breadth-first order.
  for (std::uint32_t s = 0; s < stateCount; ++s) {
    if (s != 0) match[s] = match[s] || match[nodes_[s].fail];
    for (std::uint32_t e = 0; e < nodes_[s].edgeCount; ++e) {
      const Edge& edge = edges_[nodes_[s].firstEdge + e];
      nodes_[edge.next].fail = s == 0 ? 0 : (Step(nodes_[s].fail, edge.unitClass) & kStateMask);
    }
    if (s < denseStates_) {
      std::uint32_t* row = dense_.data() + std::size_t{s} * classCount_;
      if (s != 0) {
        const std::uint32_t* failRow = dense_.data() + std::size_t{nodes_[s].fail} * classCount_;
        std::copy(failRow, failRow + classCount_, row);
      }
      for (std::uint32_t e = 0; e < nodes_[s].edgeCount; ++e) {
        const Edge& edge = edges_[nodes_[s].firstEdge + e];
        row[edge.unitClass] = edge.next;  // flagged below, once the child's flag is known
      }
    }
  }
  // Children's flags are final only now (a child's suffixes are processed
  // after its parent), so the flag bits go on in a second pass.
  auto flagged = [&](std::uint32_t value) {
    const std::uint32_t state = value & kStateMask;
    return match[state] ? (state | kMatchBit) : state;
  };
  for (auto& value : dense_) value = flagged(value);
  for (auto& edge : edges_) edge.next = flagged(edge.next);
}

std::uint32_t WordFilter::Step(std::uint32_t state, std::uint32_t unitClass) const {
  while (state >= denseStates_) {
    const Node& n = nodes_[state];
    const Edge* first = edges_.data() + n.firstEdge;
    const Edge* last = first + n.edgeCount;
    const Edge* it = std::lower_bound(first, last, unitClass,
                                      [](const Edge& e, std::uint32_t c) { return e.unitClass < c; });
    if (it != last && it->unitClass == unitClass) return it->next;
    state = n.fail;
  }
  return dense_[std::size_t{state} * classCount_ + unitClass];
}

bool WordFilter::Contains(std::u16string_view value) const {
  if (matchesEverything_) return true;
  if (nodes_.empty()) return false;
  std::uint32_t state = 0;
  for (const char16_t unit : value) {
    const std::uint32_t unitClass = unitClass_[unit];
    if (unitClass == 0) {
      state = 0;  // no word holds this unit: every match must start after it
      continue;
    }
    const std::uint32_t next = Step(state, unitClass);
    if (next & kMatchBit) return true;
    state = next;
  }
  return false;
}

bool IsUnicodeWhiteSpace(char16_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool HasFirstEmpty(std::u16string_view value) { return !value.empty() && IsUnicodeWhiteSpace(value.front()); }

// A pattern "white space at the end" that also accepted a position just before
// a final line feed would give the same answers: such a text ends with a line
// feed, which is white space itself. So testing the last unit is exact.
bool HasLastEmpty(std::u16string_view value) { return !value.empty() && IsUnicodeWhiteSpace(value.back()); }

namespace {

// The refused punctuation marks.
constexpr char16_t kSpecial[] = {
    u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u'/', u':', u';',
    u'<', u'=', u'>', u'?', u'@', u'\\', u'^', u'`', u'|', u'~',
    0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026,
    0x3001, 0x3002, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x3010, 0x3011,
    0xFF01, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F, 0xFFE5,
};

struct UnitRange {
  char16_t first, last;
};

// Emoji code units: D83C-DBFF and DC00-DFFF meet, so they are one range.
constexpr UnitRange kEmoji[] = {{0xD83C, 0xDFFF}, {0x1F30, 0x1F5F}};

// Characters outside the Basic Multilingual Plane are refused as emoji code
// units already; these are the invisible ones inside it.
constexpr UnitRange kInvisible[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F},  // control characters
    {0x00AD, 0x00AD},                    // soft hyphen
    {0x034F, 0x034F},                    // combining grapheme joiner
    {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2},  // Arabic and Syriac format characters, the Arabic letter mark
    {0x115F, 0x1160},                    // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},                    // Khmer inherent vowels
    {0x180B, 0x180F},                    // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},                    // zero-width space, joiners, left-to-right and right-to-left marks
    {0x2028, 0x202E},                    // line and paragraph separators, embeddings and overrides
    {0x2060, 0x206F},                    // word joiner, invisible operators, isolates
    {0x2800, 0x2800},                    // braille pattern blank
    {0x3164, 0x3164},                    // Hangul filler
    {0xFDD0, 0xFDEF},                    // noncharacters
    {0xFE00, 0xFE0F},                    // variation selectors
    {0xFEFF, 0xFEFF},                    // byte-order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},                    // halfwidth Hangul filler
    {0xFFF0, 0xFFFB},                    // interlinear annotation and unassigned specials
    {0xFFFE, 0xFFFF},                    // noncharacters
};

// One bit per UTF-16 code unit (8 KiB a set), made at compile time from the
// lists above: a name's units are looked up, not compared with every range.
struct UnitSet {
  std::uint64_t words[65536 / 64] = {};
  constexpr void Add(char16_t first, char16_t last) {
    for (std::uint32_t c = first; c <= last; ++c) words[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  constexpr bool Has(char16_t c) const { return (words[c >> 6] >> (c & 63)) & 1; }
};

constexpr UnitSet MakeSet(bool special, bool emoji, bool invisible) {
  UnitSet set;
  if (special)
    for (char16_t c : kSpecial) set.Add(c, c);
  if (emoji)
    for (const auto& r : kEmoji) set.Add(r.first, r.last);
  if (invisible)
    for (const auto& r : kInvisible) set.Add(r.first, r.last);
  return set;
}

constexpr UnitSet kSpecialSet = MakeSet(true, false, false);
constexpr UnitSet kEmojiSet = MakeSet(false, true, false);
constexpr UnitSet kInvisibleSet = MakeSet(false, false, true);
// Every unit a name may not hold anywhere.
constexpr UnitSet kRefusedSet = MakeSet(true, true, true);

bool AnyIn(const UnitSet& set, std::u16string_view value) {
  return std::any_of(value.begin(), value.end(), [&set](char16_t c) { return set.Has(c); });
}

}  // namespace

bool IsSpecialChar(char16_t c) { return kSpecialSet.Has(c); }

bool HasSpecialChar(std::u16string_view value) { return AnyIn(kSpecialSet, value); }

bool HasEmojiChars(std::u16string_view value) { return AnyIn(kEmojiSet, value); }

bool IsInvisibleChar(char16_t c) { return kInvisibleSet.Has(c); }

bool HasInvisibleChar(std::u16string_view value) { return AnyIn(kInvisibleSet, value); }

eNameRefusal CheckTextReason(std::u16string_view value, int maxLength, const WordFilter& filter) {
  const auto length = static_cast<long long>(value.size());
  if (length < 3 || length > maxLength) return eNameRefusal::Length;
  // Refused punctuation, emoji code units and invisible characters all give
  // the same reason, so one pass over the units with their union decides.
  if (HasFirstEmpty(value) || HasLastEmpty(value) || AnyIn(kRefusedSet, value)) return eNameRefusal::Character;
  if (filter.Contains(value)) return eNameRefusal::Word;
  return eNameRefusal::None;
}

bool CheckText(std::u16string_view value, int maxLength, const WordFilter& filter) {
  return CheckTextReason(value, maxLength, filter) == eNameRefusal::None;
}

}  // namespace chroma::text
