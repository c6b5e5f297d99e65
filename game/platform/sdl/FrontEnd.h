#pragma once
// The desktop front end (SDL2 family): a renderer that draws the scene graph,
// a portrait window with input, the SDL_mixer audio device and the desktop
// operating-system services. This header shows plain types only; SDL stays in
// the .cpp files of this folder.
//
// What the renderer draws, after the frame's updates, is the shared scene
// walk's (game/platform/draw/SceneDraw.h): the world through the main camera,
// then the UI canvases in draw order, labels in Noto Sans CJK by SDL_ttf.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Audio.h"
#include "game/platform/Math.h"
#include "game/platform/OS.h"
#include "game/platform/draw/SceneDraw.h"
#include "game/platform/draw/WindowMapping.h"

namespace chroma {
struct Gradient;
}

namespace chroma::sdl {

// What the scene walk drew (sprites, particles, texts, fills, glows, geometry
// calls) and what the renderer did with it.
struct RenderStats : draw::WalkStats {
  int textureUploads = 0;
  int cachedLayers = 0;  // layers copied from their cached texture instead of drawn
  int prescaledCopies = 0;  // copies drawn 1:1 from a copy kept at their screen size
};

// The draws of one frame as the scene walk hands them over (before any
// cached layer or pre-scaled copy stands in for them), every layer's draw
// list one after another, with the pixels of every texture they use: what a
// program calling SDL directly would draw for that frame. A texture's
// pixel format, blend mode and scale mode are SDL's values.
struct DrawRecording {
  struct Texture {
    uint64_t serial = 0;
    int width = 0, height = 0;
    uint32_t format = 0;
    int blendMode = 0, scaleMode = 0;
    std::vector<uint32_t> argb;  // width * height, ARGB8888
  };
  // A draw as the draw list holds it, its vertex and index starts into the
  // recording's; the renderer's texture handle is left out (null) for the
  // index of the texture in `textures`.
  struct Draw : draw::DrawCmd {
    int textureIndex = -1;  // -1: none
  };
  int width = 0, height = 0;  // the output
  std::vector<Texture> textures;
  std::vector<Draw> draws;
  std::vector<draw::Vertex> vertices;
  std::vector<int> indices;  // of a draw's vertices, from its vertexStart
};

struct RendererOptions {
  // Font files; empty: Noto Sans CJK from the system's font folders.
  std::string fontRegular, fontBold;
  // Text gradient presets by name (null when none).
  std::function<const Gradient*(std::string_view)> textGradient;
  // Width / height of the picture: an output of another shape (a window, or
  // an offscreen surface) shows it centred between black bars (0: the
  // picture fills the output).
  float portraitAspect = 0;
  // A taller output shows a taller picture, down to this width / height,
  // instead of bars above and below (0: always portraitAspect).
  float tallestAspect = 0;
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

  // Takes the output's size, sets the engine's screen size to the
  // picture's and draws the scene.
  void Render();
  // The picture's size in pixels (the box inside the bars).
  int width() const;
  int height() const;
  // Where the picture sits in the output and how window points map to it,
  // as of the last frame or the window's last resize.
  const draw::WindowMapping& mapping() const;

  // The last frame's pixels: a pixel of the picture (x, y from its top-left
  // corner), the picture alone as a PNG, or the whole output with its bars.
  Color PixelAt(int x, int y) const;
  bool SavePNG(const std::string& path, std::string* error = nullptr) const;
  bool SaveOutputPNG(const std::string& path, std::string* error = nullptr) const;
  // The whole output's pixels (ARGB8888, rows from the top; the output's
  // size from mapping()); false when they cannot be read.
  bool ReadOutput(std::vector<uint32_t>& argb) const;

  const RenderStats& stats() const;
  // The last frame's labels, in draw order: each one's rectangle, the ink
  // of its fitted lines (picture pixels) and the fit (draw/TextFit.h).
  const std::vector<draw::DrawnText>& drawnTexts() const;
  // Whether the last frame drew anything other than the frame before it:
  // other draws, another mapping (a resized window, even when the picture
  // keeps its size), or an output that lost what it showed.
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
  // The output lost what it showed (exposed, resized): the next frame
  // counts as changed.
  void OutputLost();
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
  // Which renderer draws: SDL's accelerated one unless its OpenGL runs on
  // the CPU (Mesa's llvmpipe, softpipe or swrast: slower and far bigger than
  // SDL's own software renderer; known without loading it where there is no
  // GPU, else from its GL_RENDERER), the software renderer always, or the
  // accelerated one whatever runs it.
  bool software = false;     // force the software renderer
  bool accelerated = false;  // force the accelerated renderer, even on a CPU OpenGL
  bool hidden = false;
};

// A GL_RENDERER text that names an OpenGL rasterising on the CPU.
bool IsSoftwareOpenGl(std::string_view glRenderer);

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
  // The window's size in points.
  void size(int& width, int& height) const;
  // Asks the window system for a new size in points; the window hears the
  // answer as it hears any resize, through PumpEvents. False when the
  // size is refused (below the minimum, or not positive).
  bool Resize(int width, int height);
  // A left click (press and release) at a point of the window, posted to
  // the window's event queue as the window system posts one: the next
  // PumpEvents maps it to the picture and hit-tests it (test hooks).
  void PostClick(Vec2 windowPoint);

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

// Writes w x h pixels (ARGB8888, rows from the top) as an opaque PNG.
bool WritePNG(const std::string& path, int width, int height, const std::vector<uint32_t>& argb,
              std::string* error = nullptr);

// Finds the Noto Sans CJK collection (regular or bold); empty when missing.
std::string FindCjkFont(bool bold);

}  // namespace chroma::sdl
