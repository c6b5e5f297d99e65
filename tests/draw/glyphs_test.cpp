// The glyph rasteriser's layout, over the Korean face of Noto Sans CJK (the
// face the browser's subset is cut from): lines, wraps, sizes, alignment.
#include "game/platform/glyphs/Glyphs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace chroma::glyphs {
namespace {

// A font collection holding several faces; the index passed to FromFile selects the one used here.
constexpr const char* kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class GlyphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp() keeps the test body from running, so the tests can
    // use font without checking it for null.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "no " << kFont << " (fonts-noto-cjk)";
    std::string error;
    font = Font::FromFile(kFont, 1, &error);
    ASSERT_TRUE(font) << error;
  }
  std::unique_ptr<Font> font;
};

std::vector<std::u32string> Texts(const std::vector<LineLayout>& lines) {
  std::vector<std::u32string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST_F(GlyphsTest, LinesBreakAtNewlinesAndAtTheLastSpaceThatFits) {
  const int px = 26;
  // Wrap widths are measured with the font itself, so the cases don't depend on exact glyph
  // widths. This one has room for two words but not for the third.
  const int twoWords = font->Width(U"Other players", px);
  // The space at a break is dropped, and an empty line between newlines is kept. The last case
  // wraps at exactly the first word's width, so a line as wide as the limit still fits.
  const struct {
    const char* text;
    int wrap;
    std::vector<std::u32string> lines;
  } cases[] = {
      {"Other players see it", 0, {U"Other players see it"}},
      {"Other players see it", twoWords + 2, {U"Other players", U"see it"}},
      {"a\n\nb", 0, {U"a", U"", U"b"}},
      // A word wider than the wrap stands alone on its line.
      {"a unbreakableword b", font->Width(U"a un", px), {U"a", U"unbreakableword", U"b"}},
      {"선택 하세요", font->Width(U"선택", px), {U"선택", U"하세요"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Texts(font->Layout(c.text, px, c.wrap)), c.lines);
  }
}

TEST_F(GlyphsTest, ARenderingIsAsWideAsItsWrapAndAsTallAsItsLines) {
  const int px = 30;
  const Coverage one = font->Render("Nickname", px, 0, 0, 0);
  EXPECT_EQ(one.width, font->Width(U"Nickname", px));
  EXPECT_EQ(one.height, font->LineHeight(px));
  EXPECT_EQ(one.lastLineWidth, one.width);
  // Noto Sans CJK: ascent 1.16 em and descent 0.288 em.
  EXPECT_NEAR(font->LineHeight(px), 1.448 * px, 2);

  const Coverage wrapped = font->Render("Nickname\nOK", px, 400, 1, 0);
  EXPECT_EQ(wrapped.width, 400);
  // Two lines are one advance plus one line height, not two advances: the advance only separates
  // one line from the next.
  EXPECT_EQ(wrapped.height, font->LineAdvance(px) + font->LineHeight(px));
  EXPECT_EQ(wrapped.lastLineWidth, font->Width(U"OK", px));

  const Coverage outlined = font->Render("Nickname", px, 0, 0, 3);
  // An outline of 3 pixels is added on both sides, so width and height each grow by 6.
  EXPECT_EQ(outlined.width, one.width + 6);
  EXPECT_EQ(outlined.height, one.height + 6);
}

TEST_F(GlyphsTest, LinesAreAlignedWithinTheRendering) {
  const int px = 24, wrap = 300;
  // Returns the first column with clear ink, scanning left to right, or -1 for a blank picture.
  // The threshold of 64 passes over faint edge pixels.
  auto firstInkColumn = [](const Coverage& c) {
    for (int x = 0; x < c.width; ++x)
      for (int y = 0; y < c.height; ++y)
        if (c.alpha[static_cast<size_t>(y * c.width + x)] > 64) return x;
    return -1;
  };
  const int width = font->Width(U"OK", px);
  const int left = firstInkColumn(font->Render("OK", px, wrap, 0, 0));
  const int centre = firstInkColumn(font->Render("OK", px, wrap, 1, 0));
  const int right = firstInkColumn(font->Render("OK", px, wrap, 2, 0));
  EXPECT_LT(left, 4);
  // Comparing against the left-aligned picture cancels the empty margin in front of the letter
  // itself, leaving just the shift: half the spare width when centred, all of it when
  // right-aligned.
  EXPECT_NEAR(centre - left, (wrap - width) / 2, 1);
  EXPECT_NEAR(right - left, wrap - width, 1);
}

TEST_F(GlyphsTest, HangulAndCyrillicHaveGlyphsAndMissingCharactersAreSkipped) {
  EXPECT_TRUE(font->HasGlyph(U'클'));
  EXPECT_TRUE(font->HasGlyph(U'Ж'));
  EXPECT_FALSE(font->HasGlyph(U'\U0010FFFD'));
  // A skipped character takes no width either, so the text measures the same as "ab".
  EXPECT_EQ(font->Width(U"a\U0010FFFDb", 20), font->Width(U"ab", 20));
  const Coverage c = font->Render("클라이머", 32, 0, 0, 0);
  int ink = 0;
  // Counts pixels with more than half coverage, so glyphs that exist but render blank would fail.
  for (uint8_t a : c.alpha) ink += a > 128;
  EXPECT_GT(ink, 100);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("a\xc3\xa9"), U"a\u00e9");
  // A three-byte sequence cut off after two bytes yields one replacement for each stray byte.
  EXPECT_EQ(DecodeUtf8("\xe2\x82"), U"\uFFFD\uFFFD");
  // The literal is split because "b" is also a hex digit and would otherwise join the escape.
  // Decoding picks up again right after the bad byte.
  EXPECT_EQ(DecodeUtf8("\xff" "b"), U"\uFFFDb");
}

TEST(Font, BytesWithoutTheFaceAreRefused) {
  std::string error;
  // Four bytes can't hold a font, so the result is null and the reason is left in error.
  EXPECT_FALSE(Font::FromBytes({1, 2, 3, 4}, 0, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace chroma::glyphs
