#pragma once
// The desktop front end (SDL2 family): a renderer that draws the scene graph,
// a portrait window with input, the SDL_mixer audio device and the desktop
// operating-system services. This header shows plain types only; SDL stays in
// the .cpp files of this folder.
//
// What the renderer draws, after the frame's updates:
// 1. The world through Camera::main(): its background colour, then every shown
//    SpriteRenderer and world ParticleSystem by sortingOrder, then tree order.
//    A sprite's tint is its colour times the material's "_Color"; with the
//    keyword "GLOW_ON" a soft halo of the sprite's shape in "_GlowColor" is
//    added behind it. A GradientEffect on the object multiplies the colours
//    (vertical: gradient time 0 at the top, 1 at the bottom; horizontal: 0 at
//    the left).
// 2. The UI canvases in draw order (EventSystem::DrawList, with UI particle
//    systems merged by tree order): images with sprite, colour, preserve-aspect,
//    sliced (each corner keeps min(w, h) / 2 - 1 texture pixels at 100 pixels
//    per unit) and filled (horizontal from the left, vertical from the bottom,
//    radial clockwise from the top) modes; rich-text labels with Noto Sans CJK,
//    wrapped to their rectangle, with gradient presets and outlines. An object
//    whose name is the blur backdrop's ("BlurBackground" or starting with
//    "Blur") first blurs everything drawn before it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Audio.h"
#include "game/platform/Math.h"
#include "game/platform/OS.h"

namespace chroma {
struct Gradient;
}

namespace chroma::sdl {

struct RenderStats {
  int spriteQuads = 0;   // world sprites and UI images drawn
  int particleQuads = 0;
  int texts = 0;
  int fills = 0;         // untextured rectangles (images without a sprite)
  int glows = 0;
  int textureUploads = 0;
  int geometryCalls = 0;
  int cachedLayers = 0;  // layers copied from their cached texture instead of drawn
  int prescaledCopies = 0;  // copies drawn 1:1 from a copy kept at their screen size
};

// The draws of one frame as the scene asks for them (before any cached layer
// or pre-scaled copy stands in for them), with the pixels of every texture
// they use: what a program calling SDL directly would draw for that frame.
// Enums are SDL's values (pixel format, blend mode, scale mode).
struct DrawRecording {
  struct Texture {
    uint64_t serial = 0;
    int width = 0, height = 0;
    uint32_t format = 0;
    int blendMode = 0, scaleMode = 0;
    std::vector<uint32_t> argb;  // width * height, ARGB8888
  };
  struct Vertex {
    float x = 0, y = 0;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;
  };
  struct Draw {
    enum Kind : uint8_t { Clear, Fill, Copy, Geometry } kind = Fill;
    int texture = -1;  // index into textures, -1: none
    uint8_t r = 255, g = 255, b = 255, a = 255;
    int src[4] = {0, 0, 0, 0};     // x, y, w, h in texture pixels
    float dst[4] = {0, 0, 0, 0};   // x, y, w, h in output pixels
    double angle = 0;
    bool turned = false, flip = false;
    int vertexStart = 0, vertexCount = 0, indexStart = 0, indexCount = 0;
  };
  int width = 0, height = 0;  // the output
  std::vector<Texture> textures;
  std::vector<Draw> draws;
  std::vector<Vertex> vertices;
  std::vector<int> indices;
};

struct RendererOptions {
  // Font files; empty: Noto Sans CJK from the system's font folders.
  std::string fontRegular, fontBold;
  // Text gradient presets by name (null when none).
  std::function<const Gradient*(std::string_view)> textGradient;
  // Width / height of the picture in a window: an output of another shape
  // shows it centred between black bars (0: the picture fills the output).
  float portraitAspect = 0;
};

// Where a renderer draws: a window's renderer or a software surface.
class Renderer {
 public:
  // A software renderer drawing into a surface of w x h pixels (tests,
  // screenshots, benchmarks). Needs no video driver. Null with `error` set
  // when SDL or the fonts cannot be set up.
  static std::unique_ptr<Renderer> CreateOffscreen(int width, int height, const RendererOptions& options,
                                                   std::string* error = nullptr);
  ~Renderer();

  // Sets the engine's screen size to the output size and draws the scene.
  void Render();
  int width() const;
  int height() const;

  // The last frame's pixels.
  Color PixelAt(int x, int y) const;
  bool SavePNG(const std::string& path, std::string* error = nullptr) const;

  const RenderStats& stats() const;
  // Whether the last frame drew anything other than the frame before it.
  bool frameChanged() const;
  // Cached layers are on by default; off, every frame draws everything (the
  // reference the pictures of a cached frame are compared with).
  void SetLayerCaching(bool on);
  // On the software renderer, textures copied at the same on-screen size
  // frame after frame are kept scaled to that size and copied 1:1 (on by
  // default; off, every copy is scaled as it is drawn).
  void SetPrescaling(bool on);
  // The picture's top-left corner in the output, in pixels (not 0 when
  // letterboxed).
  int originX() const;
  int originY() const;
  // Frees every cached texture and text (the next frame uploads again).
  void ClearCaches();
  // Fills `out` with the draws of the next frame rendered (`out` must live
  // until then).
  void RecordNextFrame(DrawRecording* out);

  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct WindowOptions {
  int width = 540, height = 960;  // logical size; the output may be larger (high DPI)
  std::string title = "Chroma Climb";
  bool vsync = true;
  bool software = false;  // force the software renderer
  bool hidden = false;
};

class Window {
 public:
  static std::unique_ptr<Window> Open(const WindowOptions& options, const RendererOptions& renderOptions,
                                      std::string* error = nullptr);
  ~Window();
  // Translates pending events into pointer, key and text input; false once
  // the user asked to close the window (or OS::Quit was called).
  bool PumpEvents();
  Renderer& renderer();
  void Present();
  bool vsync() const;
  // The refresh rate of the display the window is on (60 when unknown).
  int refreshRate() const;
  // Since the last key, pointer or touch event (or since the window opened).
  double secondsSinceInput() const;
  // Sleeps until input arrives or the time is up.
  void WaitForInput(double seconds);

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// SDL_mixer device: one music stream plus mixer channels for effects. Null
// with `error` set when no audio device can be opened.
std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string* error = nullptr);

// Clipboard, links (xdg-open, no shell), quit, app version, device model, OS
// name, locale region, screen saver, saved documents (in the download folder,
// else in dataFolder).
std::unique_ptr<IOperatingSystem> CreateOperatingSystem(std::string appVersion, std::string dataFolder = {});

// Finds the Noto Sans CJK collection (regular or bold); empty when missing.
std::string FindCjkFont(bool bold);

}  // namespace chroma::sdl
