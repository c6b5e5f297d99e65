/*
 * Fits a label's text into a box by choosing a font size and line breaks. FitText splits the text
 * into paragraphs and words once, then wraps them at falling sizes, measuring with the caller's
 * TextMeasure, until a wrapping suits the box's width and height. It tries whole words first, then
 * words broken between characters, then sizes below the minimum. Each attempt yields a Wrapped,
 * and the accepted one becomes the TextFit; nothing is kept between calls.
 */
#include "game/platform/draw/TextFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace chroma::draw {
namespace {

// Turns UTF-8 into code points. A byte that can't start a sequence, or a sequence cut off by the
// end, gives U+FFFD and skips one byte, so the loop moves on.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shifted mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. EA B0 80 starts as 0xA, becomes 0x2B0, then 0xAC00.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Encode(const std::u32string& s, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) Append(out, s[i]);
  return out;
}

// The paragraphs of a text and the words of each.
std::vector<std::vector<std::string>> Words(std::string_view text) {
  // Starting with one paragraph makes an empty text one blank line, not none.
  std::vector<std::vector<std::string>> paragraphs(1);
  std::string word;
  auto endWord = [&] {
    if (!word.empty()) paragraphs.back().push_back(std::move(word));
    // A moved-from string has no specified content, so it is cleared before reuse.
    word.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      endWord();
      paragraphs.emplace_back();
    } else if (c == ' ') {
      endWord();
    } else if (c != '\r') {
      word.push_back(c);
    }
  }
  endWord();
  return paragraphs;
}

struct Wrapped {
  std::vector<std::string> lines;
  int widest = 0;
  bool overflow = false;  // a line is wider than the box
  bool split = false;
};

// The pieces of a word at syllable breaks, each the longest that fits;
// empty when the word has no place to break.
std::vector<std::string> SplitWord(const std::string& word, int px, int width, const TextMeasure& m) {
  const std::u32string cps = Decode(word);
  std::vector<std::string> pieces;
  size_t start = 0;
  bool any = false;
  while (start < cps.size()) {
    size_t best = 0;  // end of the longest piece that fits, at a break
    for (size_t end = start + 1; end < cps.size(); ++end) {
      // A break needs a breakable character on both sides, so Latin letters or digits inside a
      // word stay together.
      if (!BreaksBetweenCharacters(cps[end - 1]) || !BreaksBetweenCharacters(cps[end])) continue;
      if (m.width(Encode(cps, start, end), px) > width) break;
      best = end;
    }
    // The rest goes out whole when it fits or no break helps; it may then still be too wide, which
    // Wrap checks.
    if (best == 0 || m.width(Encode(cps, start, cps.size()), px) <= width) {
      pieces.push_back(Encode(cps, start, cps.size()));
      break;
    }
    pieces.push_back(Encode(cps, start, best));
    any = true;
    start = best;
  }
  // A lone unbroken piece is dropped, so that Wrap sees an empty result as a word it can't split.
  if (!any) pieces.clear();
  return pieces;
}

// Fills lines greedily, adding words while the line fits; a width of 0 or less wraps only at
// newlines.
Wrapped Wrap(const std::vector<std::vector<std::string>>& paragraphs, int px, int width, bool allowSplit,
             const TextMeasure& m) {
  Wrapped w;
  auto push = [&](std::string line) {
    w.widest = std::max(w.widest, m.width(line, px));
    w.lines.push_back(std::move(line));
  };
  for (const auto& words : paragraphs) {
    std::string line;
    for (const std::string& word : words) {
      std::string candidate = line.empty() ? word : line + " " + word;
      if (width <= 0 || m.width(candidate, px) <= width) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) push(std::move(line));
      line.clear();
      if (m.width(word, px) <= width) {
        line = word;
        continue;
      }
      std::vector<std::string> pieces = allowSplit ? SplitWord(word, px, width, m) : std::vector<std::string>{};
      if (pieces.empty()) {
        // The word stays whole on its line and wrapping goes on, so the result is still complete
        // if no size fits.
        w.overflow = true;
        line = word;
        continue;
      }
      w.split = true;
      // The last piece is held back as the open line, so the next words can join it.
      for (size_t i = 0; i + 1 < pieces.size(); ++i) push(pieces[i]);
      line = pieces.back();
      if (m.width(line, px) > width) w.overflow = true;
    }
    // Pushed even when empty, which keeps blank paragraphs as lines that count towards the height.
    push(std::move(line));
  }
  if (width > 0 && w.widest > width) w.overflow = true;
  return w;
}

TextFit Result(Wrapped&& w, int px, const TextMeasure& m) {
  TextFit f;
  for (size_t i = 0; i < w.lines.size(); ++i) {
    if (i) f.text += '\n';
    f.text += w.lines[i];
  }
  f.px = px;
  f.lines = static_cast<int>(w.lines.size());
  f.widest = w.widest;
  f.inkHeight = InkHeight(f.lines, px, m.metrics(px));
  f.splitWord = w.split;
  return f;
}

bool HasCharacterBreaks(std::string_view text) {
  for (char32_t c : Decode(text))
    if (BreaksBetweenCharacters(c)) return true;
  return false;
}

}  // namespace

bool BreaksBetweenCharacters(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) ||  // Hangul syllables
         (c >= 0x1100 && c <= 0x11FF) ||  // Hangul jamo
         (c >= 0x3040 && c <= 0x30FF) ||  // kana
         (c >= 0x4E00 && c <= 0x9FFF);    // CJK ideographs
}

// One line's ink plus an advance for each further line, rounded up: three lines with an advance of
// 24 take 48 plus one line's ink.
int InkHeight(int lines, int px, const FontMetrics& m) {
  const float line = (InkTop() + InkBottom()) * static_cast<float>(px);
  return static_cast<int>(std::ceil(static_cast<float>(std::max(0, lines - 1) * m.lineAdvance) + line));
}

TextFit FitText(std::string_view text, int px, const FitOptions& o, const TextMeasure& m) {
  const auto paragraphs = Words(text);
  // Capped at the authored size, so a small label is never enlarged to reach the minimum.
  const int minPx = o.minPx > 0 ? std::min(o.minPx, px) : px;
  auto fits = [&](const Wrapped& w, int size) {
    if (w.overflow) return false;
    return o.boxHeight <= 0 || InkHeight(static_cast<int>(w.lines.size()), size, m.metrics(size)) <= o.boxHeight;
  };
  // The sizes tried: the authored one, then about 6% smaller each step.
  std::vector<int> sizes{px};
  // Clamping to minPx makes the list end exactly there: 40 with a minimum of 30 gives 40, 37, 34,
  // 31, 30.
  while (sizes.back() > minPx) sizes.push_back(std::max(minPx, std::min(sizes.back() - 1,
                                                static_cast<int>(std::floor(sizes.back() * 0.94f)))));
  for (int size : sizes) {
    Wrapped w = Wrap(paragraphs, size, o.boxWidth, false, m);
    if (fits(w, size)) return Result(std::move(w), size, m);
  }
  // Splitting waits until whole words have failed at every size, so a smaller unbroken text wins
  // over a larger broken one. Without breakable characters this pass would only repeat the first.
  const bool splittable = HasCharacterBreaks(text);
  if (splittable)
    for (int size : sizes) {
      Wrapped w = Wrap(paragraphs, size, o.boxWidth, true, m);
      if (fits(w, size)) return Result(std::move(w), size, m);
    }
  // Below the legible minimum: as large as fits.
  int size = minPx;
  while (size > 1) {
    size = std::max(1, std::min(size - 1, static_cast<int>(std::floor(size * 0.94f))));
    Wrapped w = Wrap(paragraphs, size, o.boxWidth, splittable, m);
    // Size 1 is accepted even if it doesn't fit, so the loop ends with a result.
    if (fits(w, size) || size == 1) {
      TextFit f = Result(std::move(w), size, m);
      f.belowMinimum = true;
      return f;
    }
  }
  // Reached only when minPx is 1 or less, since the loop above then never runs.
  TextFit f = Result(Wrap(paragraphs, minPx, o.boxWidth, splittable, m), minPx, m);
  f.belowMinimum = true;
  return f;
}

}  // namespace chroma::draw
