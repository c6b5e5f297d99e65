/*
 * Turns strings into white textures with SDL_ttf and keeps them, so a repeated label is not
 * rasterised again. Drawing and measuring share the same font faces, so each use first sets the
 * face to the size it needs. The end-of-frame call supplies the clock that stamps labels as used
 * and decides which idle ones go. Without a regular face, lookups give null, zero or empty
 * metrics.
 */
#include <filesystem>
#include <system_error>

#include "game/platform/Log.h"
#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {

// Tries the usual folders in order before the slower walk of the font tree. The error_code calls
// make a missing folder a miss instead of an exception; the result is empty when nothing matches.
std::string FindCjkFont(bool bold) {
  const char* file = bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc";
  const char* dirs[] = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/noto-cjk", "/usr/share/fonts/opentype/noto-cjk",
                        "/usr/share/fonts/google-noto-cjk", "/usr/local/share/fonts"};
  std::error_code ec;
  for (const char* d : dirs) {
    std::filesystem::path p = std::filesystem::path(d) / file;
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  // Anywhere below the system font folder.
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == file) return it->path().string();
  return {};
}

namespace {
// Face 1 of the Noto Sans CJK collection is the Korean one; Latin and
// Cyrillic come with every face.
constexpr long kKoreanFace = 1;

TTF_Font* Open(const std::string& path, std::string& error) {
  if (path.empty()) return nullptr;
  TTF_Font* f = TTF_OpenFontIndex(path.c_str(), 32, kKoreanFace);
  // A font file holding a single face has no index 1, so its first face is taken instead.
  if (!f) f = TTF_OpenFont(path.c_str(), 32);
  if (!f) error = std::string("cannot open font ") + path + ": " + TTF_GetError();
  return f;
}
}  // namespace

TextCache::TextCache(SDL_Renderer* r, std::string regular, std::string bold) : r_(r) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    error_ = std::string("SDL_ttf: ") + TTF_GetError();
    return;
  }
  if (regular.empty()) regular = FindCjkFont(false);
  if (bold.empty()) bold = FindCjkFont(true);
  if (regular.empty()) {
    error_ = "Noto Sans CJK not found (install fonts-noto-cjk)";
    return;
  }
  regular_ = Open(regular, error_);
  bold_ = bold.empty() ? nullptr : Open(bold, error_);
  if (!bold_) bold_ = regular_;
}

TextCache::~TextCache() {
  // The textures belong to r_, so this cache has to be destroyed before the renderer is.
  Clear();
  if (bold_ && bold_ != regular_) TTF_CloseFont(bold_);
  if (regular_) TTF_CloseFont(regular_);
}

// The returned pointer refers to a map entry: later insertions leave it valid, but EndFrame may
// evict it and Clear removes it.
const TextCache::Line* TextCache::Get(const std::string& text, int px, bool bold, int wrapPx, int align, int outlinePx) {
  if (!regular_ || text.empty() || px <= 0) return nullptr;
  px = std::min(px, 512);
  auto key = std::make_tuple(text, px, bold, wrapPx, align, outlinePx);
  auto it = lines_.find(key);
  if (it != lines_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* f = Sized(bold, px);
  TTF_SetFontWrappedAlign(f, align == 0 ? TTF_WRAPPED_ALIGN_LEFT : align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
  TTF_SetFontOutline(f, outlinePx);
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(std::max(0, wrapPx)));
  // The face is shared, so a leftover outline would widen the measurements below and in Width.
  TTF_SetFontOutline(f, 0);
  Line line;
  line.lastUsed = frame_;
  if (s) {
    line.texture = SDL_CreateTextureFromSurface(r_, s);
    StampTexture(line.texture);
    line.width = s->w;
    line.height = s->h;
    const size_t lastBreak = text.find_last_of('\n');
    const std::string last = lastBreak == std::string::npos ? text : text.substr(lastBreak + 1);
    int lw = 0, lh = 0;
    // Measures only the text after the last newline: "ab\ncd" measures "cd", and a trailing
    // newline gives 0. The surface caps it, so 500 px of text in a 300 px surface gives 300.
    line.lastLineWidth = !last.empty() && TTF_SizeUTF8(f, last.c_str(), &lw, &lh) == 0 ? std::min(lw, s->w) : 0;
    if (line.texture) SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(s);
  } else {
    Debug::LogWarning(std::string("text: cannot render a label: ") + TTF_GetError());
  }
  // A failed rendering is stored too, with a null texture, so the same label is not retried and
  // logged on each call.
  return &(lines_[key] = line);
}

TTF_Font* TextCache::Sized(bool bold, int px) {
  TTF_Font* f = bold ? bold_ : regular_;
  // Without a bold file the one face serves both.
  int& current = f == regular_ ? regularPx_ : boldPx_;
  // The remembered sizes start at 0 and callers reject px <= 0, so the first use always sets the
  // size.
  if (current != px) {
    TTF_SetFontSize(f, px);
    current = px;
  }
  return f;
}

int TextCache::Width(const std::string& text, int px, bool bold) {
  if (!regular_ || text.empty() || px <= 0) return 0;
  px = std::min(px, 512);
  auto key = std::make_tuple(text, px, bold);
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(Sized(bold, px), text.c_str(), &w, &h) != 0) w = 0;
  // Widths have no age, so the whole map is dropped once it passes 16384 entries.
  if (widths_.size() > 16384) widths_.clear();
  return widths_[key] = w;
}

draw::FontMetrics TextCache::Metrics(int px, bool bold) {
  if (!regular_ || px <= 0) return {};
  TTF_Font* f = Sized(bold, std::min(px, 512));
  return draw::FontMetrics{TTF_FontAscent(f), TTF_FontLineSkip(f)};
}

void TextCache::EndFrame(long long frame) {
  frame_ = frame;
  if (frame % 30 != 0) return;
  for (auto it = lines_.begin(); it != lines_.end();) {
    // Sweeps run every 30 frames: a label last used at 100 survives the one at 180 (age 80) and
    // goes at 210 (age 110).
    if (frame - it->second.lastUsed > 90) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = lines_.erase(it);
    } else {
      ++it;
    }
  }
}

// Measured widths stay, since they depend on the faces and not on any texture.
void TextCache::Clear() {
  for (auto& [k, l] : lines_)
    if (l.texture) SDL_DestroyTexture(l.texture);
  lines_.clear();
}

}  // namespace chroma::sdl
