// The portrait window: an SDL window with a renderer (hardware with vsync
// when there is a GPU behind it, SDL's software renderer otherwise) and the translation of SDL's input
// events into the engine's pointer, key and text input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/Log.h"
#include "game/platform/UI.h"
#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {

bool IsSoftwareOpenGl(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

namespace {

// The GL_RENDERER of the renderer's OpenGL context (current once SDL made
// the renderer), or empty for a renderer of another kind.
std::string GlRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
  if (std::string_view(info.name).rfind("opengl", 0) != 0) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Where there is no GPU to open, every OpenGL is one rasterising on the
// CPU: not worth loading (its driver alone is tens of megabytes and a JIT
// compiler's start) to find that out. On Linux a GPU has a DRM render node;
// Mesa told to rasterise on the CPU is the same.
bool NoGpuToDrawWith() {
  if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE"); forced && *forced && std::string_view(forced) != "0")
    return true;
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  return true;
#else
  return false;
#endif
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  std::unique_ptr<Renderer> renderer;
  bool vsync = false;
  bool mouseDown = false;
  bool fingerDown = false;
  SDL_FingerID finger = 0;
  bool textInput = false;
  Uint64 lastInput = 0;

  ~Impl() {
    renderer.reset();
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (window) SDL_DestroyWindow(window);
  }
  const draw::WindowMapping& Mapping() const { return renderer->mapping(); }
  // Window coordinates to pixels of the picture, through the renderer's
  // mapping: the drawable has more pixels than the window has points on
  // high-DPI screens, and the picture may sit between bars.
  Vec2 ToPicture(int x, int y) const { return Mapping().WindowToPicture({static_cast<float>(x), static_cast<float>(y)}); }
  // Touches come normalised to the whole window.
  Vec2 FingerToPicture(float nx, float ny) const {
    const draw::WindowMapping& m = Mapping();
    return m.WindowToPicture({nx * static_cast<float>(m.windowW), ny * static_cast<float>(m.windowH)});
  }
  // The window's size or its pixels changed, or it lost what it showed: the
  // events after this one map through the new picture, and the next frame
  // is shown whatever it draws.
  void Remap() {
    renderer->impl().UpdateMapping();
    renderer->impl().ScreenIsPicture();
    renderer->OutputLost();
  }
};

namespace {
InputField* FocusedField() {
  for (InputField* f : Engine::Get().FindObjectsOfType<InputField>())
    if (f->isFocused() && f->isActiveAndEnabled()) return f;
  return nullptr;
}

void OnKey(const SDL_KeyboardEvent& k) {
  if (k.repeat) return;
  if (InputField* field = FocusedField()) {
    if (k.keysym.sym == SDLK_BACKSPACE) {
      field->Backspace();
      return;
    }
    if (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER) {
      field->Submit();
      return;
    }
    if (k.keysym.sym != SDLK_ESCAPE) return;  // typing goes to the field
  }
  switch (k.keysym.sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: Input::PressKey(KeyCode::Escape); break;
    case SDLK_SPACE: Input::PressKey(KeyCode::Space); break;
#ifdef CHROMA_DEBUG_KEYS
    // A step with the front tile's colour: debug builds only.
    case SDLK_f: Input::PressKey(KeyCode::F); break;
#endif
    case SDLK_RETURN: Input::PressKey(KeyCode::Return); break;
    case SDLK_LEFT: Input::PressKey(KeyCode::Left); break;
    case SDLK_RIGHT: Input::PressKey(KeyCode::Right); break;
    case SDLK_UP: Input::PressKey(KeyCode::Up); break;
    case SDLK_DOWN: Input::PressKey(KeyCode::Down); break;
    case SDLK_1: Input::PressKey(KeyCode::Alpha1); break;
    case SDLK_2: Input::PressKey(KeyCode::Alpha2); break;
    case SDLK_3: Input::PressKey(KeyCode::Alpha3); break;
    default: break;
  }
}
}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(const WindowOptions& options, const RendererOptions& renderOptions, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  // Touches arrive as touches; mouse events SDL derives from them are dropped below.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");
  auto impl = std::make_unique<Impl>();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, flags);
  if (!impl->window) return fail("SDL window");
  // Any shape: the picture keeps its own between bars, however small.
  SDL_SetWindowMinimumSize(impl->window, 90, 90);
  bool software = options.software;
  if (!software && !options.accelerated && NoGpuToDrawWith()) {
    Debug::Log("window: no GPU to draw with; drawing with the software renderer");
    software = true;
  }
  if (!software) {
    Uint32 rf = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    impl->sdlRenderer = SDL_CreateRenderer(impl->window, -1, rf);
    // Without a GPU the accelerated renderer is Mesa rasterising on the
    // CPU: several times the CPU of SDL's software renderer for the same
    // picture, and a JIT compiler's memory besides.
    if (impl->sdlRenderer && !options.accelerated) {
      std::string gl = GlRendererOf(impl->sdlRenderer);
      if (IsSoftwareOpenGl(gl)) {
        Debug::Log("window: OpenGL \"" + gl + "\" runs on the CPU; drawing with the software renderer");
        SDL_DestroyRenderer(impl->sdlRenderer);
        impl->sdlRenderer = nullptr;
        // The window was made again for OpenGL; a plain one for the software renderer.
        SDL_DestroyWindow(impl->window);
        SDL_GL_UnloadLibrary();
        impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
        if (!impl->window) return fail("SDL window");
        SDL_SetWindowMinimumSize(impl->window, 90, 90);
      }
    }
  }
  if (!impl->sdlRenderer) {
    // On X11 the software renderer's picture goes to the window as it is
    // (MIT-SHM). Left to itself SDL shows the window's surface through an
    // OpenGL texture when it can make a context, which without a GPU is
    // Mesa's own software rasteriser: a second copy of every frame through
    // a JIT-compiled pipeline, and tens of megabytes of driver. (Drivers
    // without a surface of their own, such as Wayland's, keep SDL's way.)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string_view(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl->sdlRenderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!impl->sdlRenderer) return fail("SDL renderer");
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(impl->sdlRenderer, &info);
  impl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  Debug::Log(std::string("window: renderer ") + (info.name ? info.name : "?") + (impl->vsync ? " with vsync" : ""));

  auto ri = std::make_unique<Renderer::Impl>();
  ri->r = impl->sdlRenderer;
  ri->options = renderOptions;
  if (!ri->Init(error)) return nullptr;
  // The window's picture is the engine's screen from the start.
  ri->UpdateMapping();
  ri->ScreenIsPicture();
  const draw::WindowMapping& m = ri->mapping;
  Debug::Log("window: " + std::to_string(m.windowW) + "x" + std::to_string(m.windowH) + " points, drawable " +
             std::to_string(m.drawableW) + "x" + std::to_string(m.drawableH) + " pixels, picture " +
             std::to_string(m.box.w) + "x" + std::to_string(m.box.h) + " at " + std::to_string(m.box.x) + "," +
             std::to_string(m.box.y));
  impl->renderer = std::make_unique<Renderer>(std::move(ri));
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Renderer& Window::renderer() { return *impl_->renderer; }
bool Window::vsync() const { return impl_->vsync; }
void Window::Present() { SDL_RenderPresent(impl_->sdlRenderer); }
int Window::refreshRate() const {
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(impl_->window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}
double Window::secondsSinceInput() const {
  return static_cast<double>(SDL_GetTicks64() - impl_->lastInput) / 1000.0;
}
void Window::WaitForInput(double seconds) {
  if (seconds > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000));
}

void Window::size(int& width, int& height) const { SDL_GetWindowSize(impl_->window, &width, &height); }

bool Window::Resize(int width, int height) {
  int minW = 0, minH = 0;
  SDL_GetWindowMinimumSize(impl_->window, &minW, &minH);
  if (width < std::max(1, minW) || height < std::max(1, minH)) return false;
  SDL_SetWindowSize(impl_->window, width, height);
  return true;
}

void Window::PostClick(Vec2 p) {
  // What SDL posts for a real click: the pointer moves there, then the
  // left button goes down and up, in window coordinates.
  const Uint32 id = SDL_GetWindowID(impl_->window);
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    e = SDL_Event{};
    e.button.type = type;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

bool Window::PumpEvents() {
  Impl& m = *impl_;
  bool open = true;
  // Text input follows the focus of input fields.
  bool wantText = FocusedField() != nullptr;
  if (wantText != m.textInput) {
    if (wantText) SDL_StartTextInput();
    else SDL_StopTextInput();
    m.textInput = wantText;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type >= SDL_KEYDOWN && e.type < SDL_CLIPBOARDUPDATE) m.lastInput = SDL_GetTicks64();
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m.fingerDown) break;
        m.mouseDown = true;
        EventSystem::PointerDown(m.ToPicture(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !m.mouseDown) break;
        EventSystem::PointerMove(m.ToPicture(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !m.mouseDown) break;
        m.mouseDown = false;
        EventSystem::PointerUp(m.ToPicture(e.button.x, e.button.y));
        break;
      case SDL_FINGERDOWN:
        // One pointer at a time: the first finger down drives it.
        if (m.fingerDown || m.mouseDown) break;
        m.fingerDown = true;
        m.finger = e.tfinger.fingerId;
        EventSystem::PointerDown(m.FingerToPicture(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        if (m.fingerDown && e.tfinger.fingerId == m.finger) EventSystem::PointerMove(m.FingerToPicture(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (!m.fingerDown || e.tfinger.fingerId != m.finger) break;
        m.fingerDown = false;
        EventSystem::PointerUp(m.FingerToPicture(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_KEYDOWN: OnKey(e.key); break;
      // The window losing the focus or being minimised is the desktop's
      // "app in the background": the engine hears it as a pause.
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN: m.Remap(); break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED: Engine::Get().SetApplicationPause(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: Engine::Get().SetApplicationPause(false); break;
          case SDL_WINDOWEVENT_RESTORED:
            m.Remap();
            Engine::Get().SetApplicationPause(false);
            break;
          default: break;
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND: Engine::Get().SetApplicationPause(true); break;
      case SDL_APP_DIDENTERFOREGROUND: Engine::Get().SetApplicationPause(false); break;
      case SDL_TEXTINPUT:
        if (InputField* f = FocusedField()) f->Type(e.text.text);
        break;
      default: break;
    }
  }
  return open;
}

}  // namespace chroma::sdl
