#pragma once
// Text rasterised by our own code over stb_truetype: the browser's labels
// (the desktop's come from SDL_ttf). A label is laid out as SDL_ttf lays out
// a wrapped rendering, so both builds place text alike:
//   - the font size is the em size in pixels;
//   - a line is as tall as the font's ascent to descent, lines follow each
//     other at the font's line advance (ascent - descent + line gap);
//   - lines break at newlines and, with a wrap width, at the last space that
//     keeps the line within it (a word wider than the wrap stands alone on
//     its line); a wrapped rendering is as wide as its wrap;
//   - each line is aligned left, centred or right within the rendering;
//   - an outline grows every glyph by its width and the rendering by twice it.
// Characters the font does not hold are skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::glyphs {

// Coverage of a rendered label, one byte a pixel, rows top to bottom.
struct Coverage {
  int width = 0, height = 0;
  int lastLineWidth = 0;  // the drawn width of the last line
  std::vector<uint8_t> alpha;
};

struct LineLayout {
  std::u32string text;
  int width = 0;
};

class Font {
 public:
  // A face of a font file's bytes (a collection holds several faces). Null
  // with `error` set when the bytes hold no such face.
  static std::unique_ptr<Font> FromBytes(std::vector<unsigned char> bytes, int face, std::string* error = nullptr);
  static std::unique_ptr<Font> FromFile(const std::string& path, int face, std::string* error = nullptr);
  ~Font();

  bool HasGlyph(char32_t c) const;
  // The advance of the text on one line at px pixels, kerning included.
  int Width(std::u32string_view text, int px) const;
  int Ascent(int px) const;      // the baseline below a line's top
  int LineHeight(int px) const;  // ascent to descent
  int LineAdvance(int px) const;
  // The lines of the text at px pixels, wrapped at wrapPx (0: only at newlines).
  std::vector<LineLayout> Layout(std::string_view utf8, int px, int wrapPx) const;
  // The whole label: align 0 left, 1 centre, 2 right.
  Coverage Render(std::string_view utf8, int px, int wrapPx, int align, int outlinePx) const;

 private:
  Font();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace chroma::glyphs
