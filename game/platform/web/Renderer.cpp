// The WebGL renderer: a DrawTarget of the shared scene walk. It owns the GL
// textures the layers name (uploaded from the same pixel work as the
// desktop's: box-filtered mip levels, halos, gradient strips, the blur
// backdrop) and submits every layer as indexed triangles with per-vertex
// colours: the layer's own triangles as they are, each fill or copy as its
// two triangles (draw::QuadOf). Blending is straight alpha, as SDL's; halos
// add. Labels are rasterised by the glyph code over the font subset.
#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "game/platform/Assets.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/World.h"
#include "game/platform/draw/Pixels.h"
#include "game/platform/draw/SceneDraw.h"
#include "game/platform/glyphs/Glyphs.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

// Owns one GL texture name and deletes it with itself. The caches hold it by unique_ptr, so its
// address stays put while the raw pointer travels through the scene walk as a TextureRef.
struct GlTexture {
  GlTexture() : serial(++next) {}
  static inline uint64_t next = 0;
  // A number of its own, so "the same texture" differs from "a new texture
  // at a freed address" in the layers' fingerprints.
  uint64_t serial;
  // 0 means no name to delete; DropUploads sets it so when the context has died.
  GLuint id = 0;
  int width = 0, height = 0;
  bool additive = false;
  // Weak, so a cached upload does not keep the engine's texture alive; Sweep drops the entry once
  // the owner has expired.
  std::weak_ptr<Texture> owner;
  // The owner's version when its pixels were uploaded; Cached uploads again when the two differ.
  uint64_t version = 0;
  // A frame number, not a time: Sweep measures age in drawn frames.
  long long lastUsed = 0;
  ~GlTexture() {
    if (id) glDeleteTextures(1, &id);
  }
};
using TexturePtr = std::unique_ptr<GlTexture>;

// Takes w * h pixels of 0xAARRGGBB and reorders them into the bytes GL expects: 0x80FF2010 becomes
// FF 20 10 80. The context must be current, and the new texture stays bound afterwards, which is
// why DrawLayer binds its own before each textured draw.
TexturePtr Upload(const std::vector<uint32_t>& argb, int w, int h) {
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint32_t p = argb[i];
    rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(p);
    rgba[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  auto t = std::make_unique<GlTexture>();
  t->width = w;
  t->height = h;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // A filter without mipmaps, since level 0 is the whole upload; a mipmap filter would leave the
  // texture incomplete. Smaller versions are separate textures, chosen in TextureOf.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // WebGL 1 samples textures whose sides are not powers of two only when they are clamped, and
  // labels and pictures come in any size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// Maps pixels of the picture's box, y down from the top left, to clip space with y up. In a 400 x
// 800 box, the point (100, 200) becomes (-0.5, 0.5).
const char* kVertexShader = R"(
attribute vec2 aPos;
attribute vec4 aColor;
attribute vec2 aUv;
uniform vec2 uView;
varying vec4 vColor;
varying vec2 vUv;
void main() {
  gl_Position = vec4(aPos.x / uView.x * 2.0 - 1.0, 1.0 - aPos.y / uView.y * 2.0, 0.0, 1.0);
  vColor = aColor;
  vUv = aUv;
})";

// An untextured draw multiplies by white, so its vertex colour comes through unchanged and one
// program serves both kinds.
const char* kFragmentShader = R"(
precision mediump float;
varying vec4 vColor;
varying vec2 vUv;
uniform sampler2D uTex;
uniform float uTextured;
void main() {
  vec4 t = uTextured > 0.5 ? texture2D(uTex, vUv) : vec4(1.0);
  gl_FragColor = vColor * t;
})";

// Returns 0 on failure with the compiler's log, cut to fit the buffer, in `error`; on success
// `error` is left alone.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

// Frame() prepares the canvas and runs the scene drawer, which comes back here for textures,
// labels and the blur and hands over finished layers. The TextureRefs given out are raw pointers
// into the caches below, so nothing may be swept until the drawing is over.
struct Renderer::Impl final : draw::DrawTarget {
  RendererOptions options;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  GLuint program = 0, vbo = 0, ibo = 0;
  GLint aPos = -1, aColor = -1, aUv = -1, uView = -1, uTextured = -1;
  // `regular` is required by Init; `bold` may stay null, and bold labels then use `regular`.
  std::unique_ptr<glyphs::Font> regular, bold;
  std::unique_ptr<draw::SceneDrawer> drawer;
  // The canvas as the last frame drew it: its CSS size, its backing store
  // and the picture's box in it. The blur reads back from this box.
  draw::WindowMapping mapping;
  // Counts drawn frames and is the clock of every cache here; a frame skipped for a lost context
  // or an empty mapping does not advance it.
  long long frame = 0;
  // The canvas as it is now: its CSS size (the page may have resized it
  // since the last frame, the browser then stretching the backing store)
  // and its backing store.
  draw::WindowMapping MappingNow() const;

  // Keyed by address and mip level, so one picture may have several uploads. An address can be
  // reused, hence the owner check in Cached.
  std::map<std::pair<const Texture*, int>, TexturePtr> textures;
  std::map<std::tuple<const Texture*, int, int, int, int>, TexturePtr> glows;
  std::map<const Texture*, std::pair<uint64_t, bool>> plain;
  std::map<std::string, TexturePtr> gradients;
  // The TextLine holds a raw pointer to the texture beside it, so the two must be stored and
  // erased together.
  std::map<std::tuple<std::string, int, bool, int, int, int>, std::pair<TexturePtr, draw::TextLine>> texts;
  // The blur backdrop, kept while every layer drawn before it is the same.
  TexturePtr blur;
  uint64_t blurKey = 0;
  uint64_t frameHash = 0;  // fingerprint of the layers drawn so far this frame
  int layerIndex = 0;
  // Turns false for the rest of the frame once a layer's fingerprint reports itself unstamped;
  // Blur then reads the picture back instead of trusting the hash.
  bool frameStamped = true;
  // One layer as GL draws it: its triangles, then two for each fill or copy.
  std::vector<draw::Vertex> verts;
  std::vector<uint32_t> indices;

  // The uploads go first, while their context still exists: left to the members' own destruction,
  // they would call glDeleteTextures after it was destroyed. The callbacks are removed because
  // they carry this object's address.
  ~Impl() override {
    textures.clear();
    glows.clear();
    gradients.clear();
    texts.clear();
    blur.reset();
    if (context) {
      emscripten_set_webglcontextlost_callback(options.canvas.c_str(), nullptr, true, nullptr);
      emscripten_set_webglcontextrestored_callback(options.canvas.c_str(), nullptr, true, nullptr);
      emscripten_webgl_destroy_context(context);
    }
  }

  bool Init(std::string* error);
  bool InitGl(std::string* error);
  void Frame();
  // A phone may take the GPU away from a page in the background: the
  // context is lost with every texture in it, and comes back empty. Nothing
  // is drawn meanwhile; then every upload is made again.
  bool lost = false;
  // Kept after Init because a restored context needs its extension enabled again.
  bool webgl1 = false;
  static EM_BOOL ContextLost(int, const void*, void* user) {
    static_cast<Impl*>(user)->lost = true;
    return true;  // the browser restores only a context whose loss was handled
  }
  // The old names are forgotten before InitGl makes new ones in the same, now empty, context. If
  // that fails, `lost` stays true and Frame keeps drawing nothing.
  static EM_BOOL ContextRestored(int, const void*, void* user) {
    auto& m = *static_cast<Impl*>(user);
    m.DropUploads();
    std::string why;
    if (m.InitGl(&why)) m.lost = false;
    else Debug::LogError("renderer: the WebGL context came back unusable: " + why);
    return true;
  }
  void DropUploads() {
    // Their names died with the context: nothing to delete.
    auto forget = [](auto& map) {
      // With the id at 0, the clear() below runs the destructors without deleting names that the
      // restored context may give out anew.
      for (auto& entry : map) entry.second->id = 0;
    };
    forget(textures);
    forget(glows);
    forget(gradients);
    for (auto& entry : texts) entry.second.first->id = 0;
    if (blur) blur->id = 0;
    textures.clear();
    glows.clear();
    gradients.clear();
    texts.clear();
    plain.clear();
    blur.reset();
    blurKey = 0;
  }
  void Sweep();

  // Valid because each TextureRef this target hands out points to a GlTexture; null stays null.
  static GlTexture* Gl(draw::TextureRef t) { return static_cast<GlTexture*>(t); }

  // Something drawn from an engine texture, kept while the texture lives
  // and its pixels stay the same.
  template <typename Map, typename Key, typename Make>
  GlTexture* Cached(Map& map, const Key& key, const std::shared_ptr<Texture>& tex, Make&& make) {
    // An entry counts only if its owner is still this very texture and the version matches; a new
    // texture at a freed address fails the first test, repainted pixels the second. Otherwise
    // make() uploads afresh, and storing the result deletes the outdated upload.
    auto it = map.find(key);
    if (it != map.end() && it->second->owner.lock() == tex && it->second->version == tex->version()) {
      it->second->lastUsed = frame;
      return it->second.get();
    }
    TexturePtr t = make();
    t->owner = tex;
    t->version = tex->version();
    t->lastUsed = frame;
    GlTexture* raw = t.get();
    map[key] = std::move(t);
    return raw;
  }

  // Null for a missing or empty texture. Otherwise the size on screen picks the mip level, and
  // each level is uploaded the first time it is asked for.
  draw::TextureRef TextureOf(const std::shared_ptr<Texture>& tex, float destPixels) override {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return nullptr;
    const int level = draw::MipLevelFor(tex->width(), tex->height(), destPixels);
    return Cached(textures, std::make_pair(tex.get(), level), tex, [&] {
      int w = 0, h = 0;
      std::vector<uint32_t> px = draw::MipPixels(*tex, level, w, h);
      return Upload(px, w, h);
    });
  }

  draw::TextureRef GlowOf(const std::shared_ptr<Texture>& tex, Rect region) override {
    if (!tex) return nullptr;
    // Regions are told apart by whole pixels: an x of 10.2 and one of 10.9 give the same key.
    auto key = std::make_tuple(tex.get(), static_cast<int>(region.x), static_cast<int>(region.y),
                               static_cast<int>(region.width), static_cast<int>(region.height));
    return Cached(glows, key, tex, [&] {
      int w = 0, h = 0;
      std::vector<uint32_t> px = draw::GlowPixels(*tex, region, w, h);
      TexturePtr t = Upload(px, w, h);
      // Makes DrawLayer add this texture to what lies under it instead of covering it.
      t->additive = true;
      return t;
    });
  }

  // The answer is remembered per version, so the pixels are examined again only after a change or
  // after Sweep has emptied the map.
  bool IsPlainWhite(const std::shared_ptr<Texture>& tex) override {
    if (!tex) return false;
    auto it = plain.find(tex.get());
    if (it != plain.end() && it->second.first == tex->version()) return it->second.second;
    const bool white = draw::IsPlainWhite(*tex);
    plain[tex.get()] = {tex->version(), white};
    return white;
  }

  // A strip depends on nothing but its key, so it needs no owner or version check. It is 128
  // samples long and one pixel thick, 1 x 128 when vertical, and is stretched over the shape by
  // linear filtering.
  draw::TextureRef GradientStrip(const Gradient& g, bool vertical) override {
    const std::string key = draw::GradientKey(g, vertical);
    auto it = gradients.find(key);
    if (it != gradients.end()) {
      it->second->lastUsed = frame;
      return it->second.get();
    }
    constexpr int n = 128;
    TexturePtr t = Upload(draw::GradientPixels(g, n), vertical ? 1 : n, vertical ? n : 1);
    t->lastUsed = frame;
    GlTexture* raw = t.get();
    gradients[key] = std::move(t);
    return raw;
  }

  void SizeOf(draw::TextureRef tex, int& width, int& height) override {
    width = tex ? Gl(tex)->width : 0;
    height = tex ? Gl(tex)->height : 0;
  }

  draw::TextLine TextOf(const std::string& text, int px, bool boldFace, int wrapPx, int align, int outlinePx) override {
    if (text.empty() || px <= 0 || !regular) return {};
    // Capped before the key is built, so sizes 600 and 900 share one label of 512. TextWidth and
    // MetricsOf cap alike, which keeps measuring and drawing in agreement.
    px = std::min(px, 512);
    auto key = std::make_tuple(text, px, boldFace, wrapPx, align, outlinePx);
    auto it = texts.find(key);
    if (it != texts.end()) {
      it->second.first->lastUsed = frame;
      return it->second.second;
    }
    const glyphs::Font& font = boldFace && bold ? *bold : *regular;
    glyphs::Coverage c = font.Render(text, px, wrapPx, align, outlinePx);
    std::vector<uint32_t> argb(c.alpha.size());
    // White with the coverage as alpha: 0x80 becomes 0x80ffffff. The vertex colour then tints the
    // label, and white in the empty pixels keeps filtered edges from darkening.
    for (size_t i = 0; i < c.alpha.size(); ++i) argb[i] = (static_cast<uint32_t>(c.alpha[i]) << 24) | 0x00ffffffu;
    TexturePtr t = Upload(argb, c.width, c.height);
    t->lastUsed = frame;
    // The pointer is taken before the move below; moving the unique_ptr does not move the texture.
    draw::TextLine line{t.get(), c.width, c.height, c.lastLineWidth};
    texts[key] = {std::move(t), line};
    return line;
  }

  int TextWidth(const std::string& line, int px, bool boldFace) override {
    if (line.empty() || px <= 0 || !regular) return 0;
    const glyphs::Font& font = boldFace && bold ? *bold : *regular;
    return font.Width(glyphs::DecodeUtf8(line), std::min(px, 512));
  }
  draw::FontMetrics MetricsOf(int px, bool boldFace) override {
    if (px <= 0 || !regular) return {};
    const glyphs::Font& font = boldFace && bold ? *bold : *regular;
    px = std::min(px, 512);
    return draw::FontMetrics{font.Ascent(px), font.LineAdvance(px)};
  }

  void DrawLayer(const draw::Layer& layer) override;
  draw::TextureRef Blur() override;
};

// Brings up the context first, then the GL objects, the fonts and the drawer. A failure returns
// false with the reason in `error`, if given, and Impl's destructor releases what was already
// made.
bool Renderer::Impl::Init(std::string* error) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  // An opaque canvas: the page behind it cannot show through.
  attrs.alpha = false;
  attrs.antialias = false;
  attrs.depth = false;
  attrs.stencil = false;
  attrs.premultipliedAlpha = false;
  // The picture stays readable after the frame (screenshots, the blur).
  attrs.preserveDrawingBuffer = true;
  attrs.majorVersion = 2;
  context = emscripten_webgl_create_context(options.canvas.c_str(), &attrs);
  if (context <= 0) {
    // The attribute also records which attempt succeeded; webgl1 is read from it below.
    attrs.majorVersion = 1;
    context = emscripten_webgl_create_context(options.canvas.c_str(), &attrs);
  }
  if (context <= 0) {
    if (error) *error = "this browser offers no WebGL on " + options.canvas;
    return false;
  }
  webgl1 = attrs.majorVersion == 1;
  if (!InitGl(error)) return false;
  emscripten_set_webglcontextlost_callback(options.canvas.c_str(), this, true, &Impl::ContextLost);
  emscripten_set_webglcontextrestored_callback(options.canvas.c_str(), this, true, &Impl::ContextRestored);

  std::string why;
  regular = glyphs::Font::FromFile(options.fontRegular, 0, &why);
  if (!regular) {
    if (error) *error = why;
    return false;
  }
  if (!options.fontBold.empty()) {
    bold = glyphs::Font::FromFile(options.fontBold, 0, &why);
    if (!bold) Debug::LogWarning("text: " + why + "; bold labels use the regular face");
  }
  drawer = std::make_unique<draw::SceneDrawer>(*this);
  drawer->textGradient = options.textGradient;
  return true;
}

// Makes everything besides textures that lives in the context, so it runs in Init and again after
// each restore. It deletes no earlier program or buffers, since those went with the lost context.
bool Renderer::Impl::InitGl(std::string* error) {
  emscripten_webgl_make_context_current(context);
  // DrawLayer draws with 32-bit indices, which WebGL 2 has built in and WebGL 1 offers as an
  // extension.
  if (webgl1 && !emscripten_webgl_enable_extension(context, "OES_element_index_uint")) {
    if (error) *error = "WebGL 1 without 32-bit indices";
    return false;
  }
  std::string why;
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, why);
  // Skipped when the vertex shader failed, so `why` keeps the first error.
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragmentShader, why) : 0;
  if (!vs || !fs) {
    if (error) *error = why;
    return false;
  }
  program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // A shader attached to a program lives on until the program goes, so deleting it here leaves
  // nothing to clean up later.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    if (error) *error = "the shaders do not link";
    return false;
  }
  aPos = glGetAttribLocation(program, "aPos");
  aColor = glGetAttribLocation(program, "aColor");
  aUv = glGetAttribLocation(program, "aUv");
  uView = glGetUniformLocation(program, "uView");
  uTextured = glGetUniformLocation(program, "uTextured");
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  return true;
}

// Gathers the layer's vertices and indices into one pair of buffers, uploads them once, then
// issues the commands in their order, since blending depends on what is already there.
void Renderer::Impl::DrawLayer(const draw::Layer& layer) {
  bool stamped = true;
  const uint64_t hash = draw::Fingerprint(layer, [](draw::TextureRef t) { return Gl(t)->serial; }, stamped);
  frameStamped = frameStamped && stamped;
  // The multiplication and the layer's index make the order count: the same layers drawn in
  // another order give another hash. Overflow simply wraps.
  frameHash = (frameHash ^ hash) * 1099511628211ull + static_cast<uint64_t>(layerIndex++) + 1;
  // Copied at the front, so the layer's own indices stay right while the quads' corners are
  // appended behind.
  verts.assign(layer.verts.begin(), layer.verts.end());
  indices.clear();
  // Where each draw's indices start in `indices`, and how many.
  std::vector<std::pair<size_t, size_t>> spans;
  spans.reserve(layer.cmds.size());
  for (const draw::DrawCmd& c : layer.cmds) {
    const size_t start = indices.size();
    if (c.kind == draw::DrawCmd::Geometry) {
      // A command's indices count from its vertexStart: with a start of 40, index 2 becomes 42.
      for (int i = 0; i < c.indexCount; ++i)
        indices.push_back(static_cast<uint32_t>(c.vertexStart + layer.indices[static_cast<size_t>(c.indexStart + i)]));
    } else if (c.kind != draw::DrawCmd::Clear) {
      draw::Vertex q[4];
      GlTexture* t = Gl(c.texture);
      draw::QuadOf(c, t ? t->width : 0, t ? t->height : 0, q);
      const auto base = static_cast<uint32_t>(verts.size());
      verts.insert(verts.end(), q, q + 4);
      // Two triangles sharing a diagonal: with base 10, corners 10, 11, 12 and 10, 12, 13.
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
    }
    // Every command gets a span, a Clear an empty one, so spans[i] belongs to cmds[i].
    spans.emplace_back(start, indices.size() - start);
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(draw::Vertex)), verts.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STREAM_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(draw::Vertex));
  // The pointers are byte offsets into the buffer bound to GL_ARRAY_BUFFER at this moment, so they
  // must follow the bind above.
  glVertexAttribPointer(static_cast<GLuint>(aPos), 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(draw::Vertex, x)));
  // Normalised: a byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(static_cast<GLuint>(aColor), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(draw::Vertex, color)));
  glVertexAttribPointer(static_cast<GLuint>(aUv), 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(draw::Vertex, u)));
  for (size_t i = 0; i < layer.cmds.size(); ++i) {
    const draw::DrawCmd& c = layer.cmds[i];
    if (c.kind == draw::DrawCmd::Clear) {
      // The scissor set in Frame confines this to the picture's box, so the black bars survive.
      glClearColor(c.color.r / 255.0f, c.color.g / 255.0f, c.color.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      continue;
    }
    if (spans[i].second == 0) continue;
    GlTexture* t = Gl(c.texture);
    // Over a 100, a 200 at alpha 0.25 gives 150 when adding and 125 when blending. Either way a
    // destination alpha of 1 stays 1.
    if (t && t->additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1f(uTextured, t ? 1.0f : 0.0f);
    if (t) glBindTexture(GL_TEXTURE_2D, t->id);
    // The offset is in bytes: a span starting at index 6 starts at byte 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(spans[i].second), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(spans[i].first * sizeof(uint32_t)));
  }
}

// Called in the middle of a frame, so it sees the layers submitted before it; it relies on the
// mapping and the current context that Frame set up.
draw::TextureRef Renderer::Impl::Blur() {
  const draw::IRect& box = mapping.box;
  const int w = box.w, h = box.h;
  if (w <= 0 || h <= 0) return nullptr;
  // Reading the picture back stalls the GPU: while everything drawn before
  // the backdrop is the same, the last blur serves again.
  const uint64_t key = frameHash ^ (static_cast<uint64_t>(w) << 40) ^ static_cast<uint64_t>(h);
  // An unstamped layer forces a new read even if the key matches, because its hash does not prove
  // the pixels are the same.
  if (blur && frameStamped && key == blurKey) return blur.get();
  // What is drawn so far, read back from the picture's box (bottom row
  // first), as the pixel work wants it (top row first, 0xAARRGGBB).
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom: in a drawable 1000 high, a box at y 100 and 700 high starts at
  // row 200.
  glReadPixels(box.x, mapping.drawableH - box.y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Turns the rows over: with 700 rows, the top row y = 0 comes from row 699 of the read.
      const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          0xff000000u | (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  int sw = 0, sh = 0;
  std::vector<uint32_t> small = draw::BlurPixels(argb, w, h, sw, sh);
  // Frees the previous backdrop. The new one has a new serial, so layers that show it get new
  // fingerprints too.
  blur = Upload(small, sw, sh);
  blurKey = key;
  return blur.get();
}

// Asks the page each time and changes nothing, so pointer positions are mapped by the canvas as it
// stands, even between a resize and the next frame.
draw::WindowMapping Renderer::Impl::MappingNow() const {
  double cssW = 0, cssH = 0;
  int canvasW = 0, canvasH = 0;
  emscripten_get_element_css_size(options.canvas.c_str(), &cssW, &cssH);
  emscripten_get_canvas_element_size(options.canvas.c_str(), &canvasW, &canvasH);
  return draw::WindowMapping::Fit(static_cast<int>(std::lround(cssW)), static_cast<int>(std::lround(cssH)), canvasW,
                                  canvasH, options.portraitAspect, options.tallestAspect);
}

// The order matters: the canvas is sized first, the mapping taken from it, the engine told its
// screen size, and then the scene drawn.
void Renderer::Impl::Frame() {
  if (lost) return;
  // The backing store follows the canvas's CSS size at the device's pixel ratio.
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size(options.canvas.c_str(), &cssW, &cssH);
  const double ratio = emscripten_get_device_pixel_ratio();
  // A CSS width of 360.5 at a ratio of 2 asks for 721 pixels.
  const int wantW = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
  const int wantH = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
  int canvasW = 0, canvasH = 0;
  emscripten_get_canvas_element_size(options.canvas.c_str(), &canvasW, &canvasH);
  // Setting the size, even to the same value, clears the canvas, so it is done only on a change. A
  // canvas without a CSS size keeps its store.
  if (cssW > 0 && cssH > 0 && (wantW != canvasW || wantH != canvasH))
    emscripten_set_canvas_element_size(options.canvas.c_str(), wantW, wantH);
  mapping = MappingNow();
  if (mapping.empty()) return;
  const draw::IRect& box = mapping.box;
  const bool letterboxed = mapping.letterboxed();
  Engine::Get().screenWidth = mapping.pictureW;
  Engine::Get().screenHeight = mapping.pictureH;

  emscripten_webgl_make_context_current(context);
  // Still on from the last frame, it would keep the clear below from reaching the bars.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, mapping.drawableW, mapping.drawableH);
  if (letterboxed) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The box's lower edge counted from the bottom, as GL wants it.
  const int glY = mapping.drawableH - box.y - box.h;
  glViewport(box.x, glY, box.w, box.h);
  glScissor(box.x, glY, box.w, box.h);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glUseProgram(program);
  // Vertices are in pixels of the box, so the view is the box's size, not the canvas's.
  glUniform2f(uView, static_cast<float>(box.w), static_cast<float>(box.h));
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(glGetUniformLocation(program, "uTex"), 0);
  glEnableVertexAttribArray(static_cast<GLuint>(aPos));
  glEnableVertexAttribArray(static_cast<GLuint>(aColor));
  glEnableVertexAttribArray(static_cast<GLuint>(aUv));
  // Started afresh so that two frames with the same layers reach the same hash, which is what lets
  // Blur reuse its backdrop.
  frameHash = 0;
  layerIndex = 0;
  frameStamped = true;
  drawer->Draw(box.w, box.h, letterboxed);
  ++frame;
  // After the drawing, when no layer still refers to the textures it may delete.
  Sweep();
}

// Runs on every 60th frame; the limits are in frames, so ten seconds is 600 at 60 a second.
void Renderer::Impl::Sweep() {
  if (frame % 60 != 0) return;
  // Uploads of textures nobody holds any more, and what has not been drawn
  // for ten seconds (labels: a second and a half).
  auto sweep = [&](auto& map, long long unused, bool owned) {
    for (auto it = map.begin(); it != map.end();) {
      GlTexture& t = *it->second;
      // Gradients pass `owned` as false: they have no owner, and their empty weak_ptr would count
      // as expired. erase() returns the next entry, so the loop does not step further.
      if ((owned && t.owner.expired()) || frame - t.lastUsed > unused) it = map.erase(it);
      else ++it;
    }
  };
  sweep(textures, 600, true);
  sweep(glows, 600, true);
  sweep(gradients, 600, false);
  for (auto it = texts.begin(); it != texts.end();) {
    // Checked at multiples of 60, so a label last drawn in frame 100 survives frame 180, at 80
    // unused, and goes at 240.
    if (frame - it->second.first->lastUsed > 90) it = texts.erase(it);
    else ++it;
  }
  // These entries record no owner to check, so all are dropped and worked out again when next
  // asked for.
  plain.clear();
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

// Null on failure, with the reason in `error` if the caller gave one.
std::unique_ptr<Renderer> Renderer::Create(const RendererOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (!impl->Init(error)) return nullptr;
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

void Renderer::Render() { impl_->Frame(); }
// This and the three below give the box of the last frame, in backing-store pixels, and 0 before
// the first; mapping() measures the canvas anew.
int Renderer::originX() const { return impl_->mapping.box.x; }
int Renderer::originY() const { return impl_->mapping.box.y; }
int Renderer::width() const { return impl_->mapping.box.w; }
int Renderer::height() const { return impl_->mapping.box.h; }
draw::WindowMapping Renderer::mapping() const { return impl_->MappingNow(); }

}  // namespace chroma::web
