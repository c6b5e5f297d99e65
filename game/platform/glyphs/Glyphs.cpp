/*
 * Lays out UTF-8 text and rasterises it with stb_truetype to one byte of coverage a pixel. A Font
 * is set up by FromBytes, directly or through FromFile, and only read after that. Render is the
 * whole path: Layout decodes the text and breaks it into lines measured by Width, the glyphs of
 * each line are drawn at a moving pen into one buffer, and Dilate grows that buffer when an
 * outline is asked for. Width and Render must advance by the same metrics and kerning, or aligned
 * lines would land off their place.
 */
#include "game/platform/glyphs/Glyphs.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace chroma::glyphs {

struct Font::Impl {
  // The stbtt_fontinfo points into these bytes, so they have to be in place before it is
  // initialised and stay unchanged as long as the font is used.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;  // font units
  float Scale(int px) const { return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(px)); }
  int Ascent(int px) const { return static_cast<int>(std::ceil(static_cast<float>(ascent) * Scale(px))); }
  // The font stores its descent as a negative number below the baseline, hence the sign. Rounding
  // up keeps a partly covered pixel row inside the line.
  int Descent(int px) const { return static_cast<int>(std::ceil(static_cast<float>(-descent) * Scale(px))); }
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::FromBytes(std::vector<unsigned char> bytes, int face, std::string* error) {
  std::unique_ptr<Font> font(new Font());
  Impl& m = *font->impl_;
  m.bytes = std::move(bytes);
  const int offset = m.bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(m.bytes.data(), face);
  if (offset < 0 || !stbtt_InitFont(&m.info, m.bytes.data(), offset)) {
    // A single font (a subset) has face 0 only.
    const int single = m.bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(m.bytes.data(), 0);
    // Asking for face 2 of data that holds exactly one font gives that font; among several faces a
    // wrong index is an error.
    if (face == 0 || single < 0 || stbtt_GetNumberOfFonts(m.bytes.data()) != 1 ||
        !stbtt_InitFont(&m.info, m.bytes.data(), single)) {
      if (error) *error = "no font face " + std::to_string(face) + " in the font data";
      return nullptr;
    }
  }
  stbtt_GetFontVMetrics(&m.info, &m.ascent, &m.descent, &m.lineGap);
  return font;
}

std::unique_ptr<Font> Font::FromFile(const std::string& path, int face, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read font " + path;
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto font = FromBytes(std::move(bytes), face, &why);
  if (!font && error) *error = path + ": " + why;
  return font;
}

// The lead byte's high bits give the sequence length n; 0 marks a byte that cannot start one.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, and each following byte adds six. For E2 82 AC,
    // n is 3 and c goes 0x2, 0x82, 0x20AC.
    char32_t c = n == 1 ? b : b & (0x7f >> n);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((t >> 6) != 2) ok = false;
      c = (c << 6) | (t & 0x3f);
    }
    out.push_back(ok ? c : U'\uFFFD');
    // After a bad sequence only its first byte is skipped, so a good character behind it survives:
    // C3 41 gives U+FFFD, then A.
    i += ok ? static_cast<size_t>(n) : 1;
  }
  return out;
}

bool Font::HasGlyph(char32_t c) const { return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c)) != 0; }

int Font::Ascent(int px) const { return impl_->Ascent(px); }

int Font::LineHeight(int px) const { return impl_->Ascent(px) + impl_->Descent(px); }

int Font::LineAdvance(int px) const {
  return LineHeight(px) + static_cast<int>(std::lround(static_cast<float>(impl_->lineGap) * impl_->Scale(px)));
}

// The position stays fractional and is rounded up once at the end, so rounding errors do not add
// up over a long line. A skipped character leaves prev alone, so its neighbours are kerned as a
// pair.
int Font::Width(std::u32string_view text, int px) const {
  const float scale = impl_->Scale(px);
  float x = 0;
  int prev = 0;
  for (char32_t c : text) {
    const int g = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c));
    if (g == 0) continue;
    if (prev) x += static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, prev, g)) * scale;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, g, &advance, &bearing);
    x += static_cast<float>(advance) * scale;
    prev = g;
  }
  return static_cast<int>(std::ceil(x));
}

std::vector<LineLayout> Font::Layout(std::string_view utf8, int px, int wrapPx) const {
  std::vector<LineLayout> lines;
  const std::u32string text = DecodeUtf8(utf8);
  size_t start = 0;
  // The comparison includes the end, so empty text gives one empty line and a trailing newline
  // adds one. The result thus holds at least one line, which Render's height relies on.
  while (start <= text.size()) {
    size_t end = text.find(U'\n', start);
    if (end == std::u32string::npos) end = text.size();
    std::u32string_view para(text.data() + start, end - start);
    if (wrapPx <= 0 || Width(para, px) <= wrapPx) {
      lines.push_back({std::u32string(para), Width(para, px)});
    } else {
      // Greedy: the most words that fit; a word wider than the wrap alone.
      size_t a = 0;
      while (a < para.size()) {
        size_t lineEnd = a, b = a;
        // The first word is taken without measuring it, which is how a word wider than the wrap
        // gets its line and the loop moves on.
        bool any = false;
        while (true) {
          const size_t space = para.find(U' ', b);
          const size_t wordEnd = space == std::u32string_view::npos ? para.size() : space;
          // The whole run from the line's start is measured again, spaces and kerning included. At
          // a wrap of 100, if two words take 90 and three take 150, the line ends after the
          // second.
          if (any && Width(para.substr(a, wordEnd - a), px) > wrapPx) break;
          lineEnd = wordEnd;
          any = true;
          if (wordEnd >= para.size()) break;
          b = wordEnd + 1;
        }
        std::u32string_view line = para.substr(a, lineEnd - a);
        lines.push_back({std::u32string(line), Width(line, px)});
        // The next line starts at a character that is not a space, so wrapped lines get no indent
        // from the break.
        a = lineEnd;
        while (a < para.size() && para[a] == U' ') ++a;
      }
    }
    start = end + 1;
  }
  return lines;
}

namespace {
// Grows the coverage by r pixels in every direction (a disc), for outlines.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& a, int w, int h, int r) {
  std::vector<uint8_t> out(a.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Takes the strongest coverage within the disc around the pixel. Reading from a and writing
      // to out keeps pixels already grown from growing again.
      uint8_t best = 0;
      for (int dy = -r; dy <= r && best < 255; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          // The extra r rounds the disc outwards: at r 1 the limit is 2 and the diagonals count;
          // at r 2 it is 6, so (2, 1) is in and (2, 2) out.
          if (dx * dx + dy * dy > r * r + r) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          best = std::max(best, a[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)]);
        }
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = best;
    }
  return out;
}
}  // namespace

Coverage Font::Render(std::string_view utf8, int px, int wrapPx, int align, int outlinePx) const {
  Coverage out;
  if (px <= 0) return out;
  const std::vector<LineLayout> lines = Layout(utf8, px, wrapPx);
  int textWidth = 0;
  for (const LineLayout& l : lines) textWidth = std::max(textWidth, l.width);
  // A single word wider than the wrap widens the rendering instead of being cut off.
  const int inner = wrapPx > 0 ? std::max(wrapPx, textWidth) : textWidth;
  const int o = std::max(0, outlinePx);
  const int lineHeight = LineHeight(px), advance = LineAdvance(px);
  out.width = std::max(1, inner + 2 * o);
  // The last line adds its height, not an advance: three lines with advance 24, height 20 and
  // outline 2 make 48 + 20 + 4 = 72.
  out.height = (static_cast<int>(lines.size()) - 1) * advance + lineHeight + 2 * o;
  out.lastLineWidth = lines.empty() ? 0 : lines.back().width;
  out.alpha.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  const Impl& m = *impl_;
  const float scale = m.Scale(px);
  const int ascent = m.Ascent(px);
  std::vector<uint8_t> glyph;
  for (size_t li = 0; li < lines.size(); ++li) {
    const LineLayout& line = lines[li];
    // The outline's margin comes first, then the alignment: with inner 100, a line of 60 and
    // outline 2, centred starts at 22 and right at 42.
    const int x0 = o + (align == 1 ? (inner - line.width) / 2 : align == 2 ? inner - line.width : 0);
    const int baseline = o + static_cast<int>(li) * advance + ascent;
    float pen = static_cast<float>(x0);
    int prev = 0;
    for (char32_t c : line.text) {
      const int g = stbtt_FindGlyphIndex(&m.info, static_cast<int>(c));
      if (g == 0) continue;
      if (prev) pen += static_cast<float>(stbtt_GetGlyphKernAdvance(&m.info, prev, g)) * scale;
      int adv = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&m.info, g, &adv, &bearing);
      // The glyph is rasterised at the pen's fraction and placed at its whole part: a pen at 10.3
      // draws with shift 0.3 from column 10. This keeps the spacing even at small sizes.
      const float shift = pen - std::floor(pen);
      int bx0, by0, bx1, by1;
      stbtt_GetGlyphBitmapBoxSubpixel(&m.info, g, scale, scale, shift, 0, &bx0, &by0, &bx1, &by1);
      const int gw = bx1 - bx0, gh = by1 - by0;
      // A space has an empty box, so nothing is drawn, but the pen still moves on below.
      if (gw > 0 && gh > 0) {
        glyph.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
        stbtt_MakeGlyphBitmapSubpixel(&m.info, glyph.data(), gw, gh, gw, scale, scale, shift, 0, g);
        const int gx = static_cast<int>(std::floor(pen)) + bx0, gy = baseline + by0;
        for (int y = 0; y < gh; ++y) {
          const int ty = gy + y;
          if (ty < 0 || ty >= out.height) continue;
          for (int x = 0; x < gw; ++x) {
            const int tx = gx + x;
            if (tx < 0 || tx >= out.width) continue;
            uint8_t& d = out.alpha[static_cast<size_t>(ty) * static_cast<size_t>(out.width) + static_cast<size_t>(tx)];
            // Overlapping glyphs add up and stop at 255; without the limit 200 + 100 would wrap to
            // 44.
            d = static_cast<uint8_t>(std::min(255, d + glyph[static_cast<size_t>(y) * static_cast<size_t>(gw) + static_cast<size_t>(x)]));
          }
        }
      }
      pen += static_cast<float>(adv) * scale;
      prev = g;
    }
  }
  // Runs once over the finished label; the margin o on each side gives the growth its room.
  if (o > 0) out.alpha = Dilate(out.alpha, out.width, out.height, o);
  return out;
}

}  // namespace chroma::glyphs
