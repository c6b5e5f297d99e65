#pragma once
// How a label's text is fitted into its rectangle: lines broken by words,
// the size lowered until every line and the whole block fit, and what a
// label that still does not fit does.
//
// The rules, in the order they are tried:
// 1. Lines break at newlines and at spaces, never inside a word. The size
//    goes down from the authored one in steps of about 6% until the widest
//    line fits the rectangle's width and the lines' ink fits its height, to
//    the smallest legible size (FitOptions::minPx).
// 2. Only when no size down to that fits, and only for a word written in
//    Hangul or CJK (scripts that often run a whole phrase without a space),
//    a word wider than its line breaks between two of its syllables, the
//    first place that keeps the line within the width; the sizes are tried
//    again. A Latin or Cyrillic word is never split.
// 3. When even that does not fit, the text is drawn smaller than the
//    legible minimum, as large as fits, and the fit says so (belowMinimum):
//    the rectangle is too small for the text in that language, a fault the
//    fit test reports.
//
// A line's ink is what its glyphs cover: from InkTop() em above the
// baseline to InkBottom() em below it (accents over capitals, Hangul, and
// the descenders of Latin and Cyrillic letters); n lines cover
// (n - 1) line advances plus one line's ink.
#include <functional>
#include <string>
#include <string_view>

namespace chroma::draw {

inline constexpr float InkTop() { return 0.94f; }
inline constexpr float InkBottom() { return 0.24f; }

struct FontMetrics {
  int ascent = 0;       // baseline below the top of a line's rendering
  int lineAdvance = 0;  // from one line's top to the next
};

// What the fit asks of the font: the advance of one line of text, and the
// metrics, at px pixels.
struct TextMeasure {
  std::function<int(std::string_view line, int px)> width;
  std::function<FontMetrics(int px)> metrics;
};

struct FitOptions {
  int boxWidth = 0;   // pixels; 0: no width limit (no wrapping)
  int boxHeight = 0;  // pixels; 0: no height limit
  int minPx = 0;      // the smallest legible size; 0: the authored size
};

struct TextFit {
  std::string text;       // the lines, joined by newlines
  int px = 0;             // the size drawn
  int lines = 1;
  int widest = 0;         // the widest line's advance
  int inkHeight = 0;      // the lines' ink, top of the first to bottom of the last
  bool splitWord = false;     // a word broke between syllables (rule 2)
  bool belowMinimum = false;  // rule 3: smaller than minPx, or still too large at 1 px
};

// Fits `text` (no rich-text tags) at the authored size `px`.
TextFit FitText(std::string_view text, int px, const FitOptions& options, const TextMeasure& measure);

// The ink of n lines at these metrics and size.
int InkHeight(int lines, int px, const FontMetrics& m);

// Whether the code point is one of a script written without spaces between
// words, where a line may break between two characters (rule 2): Hangul
// syllables and jamo, CJK ideographs, kana.
bool BreaksBetweenCharacters(char32_t c);

}  // namespace chroma::draw
