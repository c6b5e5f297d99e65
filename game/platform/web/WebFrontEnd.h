#pragma once
// The browser front end (emscripten): a WebGL renderer drawing the shared
// scene walk's layers on the page's canvas, input from touch, mouse and keys,
// visibility and focus as the app going to the background, audio over
// OpenAL (Web Audio), the browser's OS services, and the backend over fetch.
// This header shows plain types only; emscripten and GL stay in the .cpp
// files of this folder.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/platform/Audio.h"
#include "game/platform/Backend.h"
#include "game/platform/OS.h"
#include "game/platform/StoragePreferences.h"
#include "game/platform/draw/WindowMapping.h"

namespace chroma {
struct Gradient;
}

namespace chroma::web {

struct RendererOptions {
  // The canvas, as a CSS selector.
  std::string canvas = "#canvas";
  // Font files (in the page's file system): regular and bold faces.
  std::string fontRegular, fontBold;
  // Text gradient presets by name (null when none).
  std::function<const Gradient*(std::string_view)> textGradient;
  // Width / height of the picture: a canvas of another shape shows it
  // centred between black bars (0: the picture fills the canvas).
  float portraitAspect = 1080.0f / 1920.0f;
  // A taller canvas (a phone of 19.5:9 and taller) shows a taller picture,
  // down to this width / height, instead of bars above and below.
  float tallestAspect = 9.0f / 22.0f;
};

// Draws the scene on the canvas at the device's pixel ratio (the canvas's
// backing store follows its CSS size times devicePixelRatio).
class Renderer {
 public:
  // Null with `error` set when WebGL or the fonts cannot be set up.
  static std::unique_ptr<Renderer> Create(const RendererOptions& options, std::string* error = nullptr);
  ~Renderer();
  // Sets the engine's screen size to the picture's and draws the scene.
  void Render();
  // The picture's box in canvas pixels, as the last frame drew it.
  int originX() const;
  int originY() const;
  int width() const;
  int height() const;
  // The canvas as it is now (its CSS size, its backing store, the picture's
  // box in it): the one way between the page's CSS pixels and the picture.
  draw::WindowMapping mapping() const;

  struct Impl;

 private:
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Pointer (mouse, first touch) and key events of the canvas to the engine;
// the page hidden or the window unfocused pauses the game as a phone's
// background does. Stays in force while the returned object lives.
struct InputOptions {
  // Keys, typing and the page's focus and visibility as well as the
  // pointer (false: the pointer alone, for a game the driver advances).
  bool keysAndFocus = true;
};
class InputBinding {
 public:
  virtual ~InputBinding() = default;
  // Once a frame, before the engine's: the text typed since the last frame
  // to the focused input field.
  virtual void Pump() = 0;
};
std::unique_ptr<InputBinding> BindInput(const std::string& canvas, const Renderer& renderer, InputOptions options = {});

// OpenAL (Web Audio): one source a channel voice. Null with `error` set when
// no audio context can be made.
std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string* error = nullptr);

// Links in a new tab, the clipboard, the browser's language region; quit
// does nothing (the page stays).
std::unique_ptr<IOperatingSystem> CreateOperatingSystem(std::string appVersion);

// The page's local storage (and the browser's random source) for
// StoragePreferences: the preferences outlive the page.
PreferenceStore BrowserStorage();

// The backend over fetch: requests to baseUrl (the page's origin, or the
// server the page names), replies delivered by Pump() on the main thread.
class FetchTransport final : public IBackendTransport {
 public:
  explicit FetchTransport(std::string baseUrl, int timeoutSeconds = 30);
  ~FetchTransport() override;
  void Send(BackendRequest request, Reply reply) override;
  // Delivers the replies that have arrived.
  void Pump();
  // Requests sent and not answered yet.
  int inFlight() const;
  // Answered and not delivered yet.
  int ready() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::web
