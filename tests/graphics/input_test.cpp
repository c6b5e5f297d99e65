// The window's input translation, on SDL's dummy video driver: mouse and
// touch become pointer presses with hit testing, the mouse events SDL derives
// from touches are ignored, keys reach Input, typing reaches the focused field.
#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GraphicsFixture.h"
#include "game/platform/sdl/SdlInternal.h"
#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/Log.h"

namespace chroma::test {
namespace {

class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    LoadEmptyScene();
    SceneObject* canvasObj = SceneObject::Create("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    // A button filling the lower half of the canvas.
    SceneObject* b = SceneObject::Create("Button", canvasObj);
    auto* rt = b->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0.5f};
    rt->sizeDelta = {0, 0};
    b->AddComponent<Image>();
    button = b->AddComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
    sdl::WindowOptions wo;
    wo.hidden = true;
    wo.software = true;
    std::string error;
    window = sdl::Window::Open(wo, {}, &error);
    ASSERT_TRUE(window) << error;
    window->renderer().Render();  // the engine learns the output size
  }
  void TearDown() override {
    window.reset();
    Engine::Reset();
  }
  static void Push(SDL_Event e) { SDL_PushEvent(&e); }
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.which = which;
    }
    return e;
  }
  static SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID id = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return e;
  }
  static SDL_Event Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
  }

  std::unique_ptr<sdl::Window> window;
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(WindowInputTest, MouseClickHitsTheButtonUnderThePointer) {
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 270, 800));
  Push(Mouse(SDL_MOUSEBUTTONUP, 270, 800));
  EXPECT_TRUE(window->PumpEvents());
  EXPECT_EQ(clicks, 1);
  // Above the button: nothing.
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 270, 100));
  Push(Mouse(SDL_MOUSEBUTTONUP, 270, 100));
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);
  // Released elsewhere after a drag: no click.
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 270, 800));
  Push(Mouse(SDL_MOUSEMOTION, 270, 300));
  Push(Mouse(SDL_MOUSEBUTTONUP, 270, 300));
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowInputTest, TouchClicksOnceAndTheMouseCopyOfTheTouchIsIgnored) {
  Push(Finger(SDL_FINGERDOWN, 0.5f, 0.8f));
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 270, 768, SDL_TOUCH_MOUSEID));
  Push(Finger(SDL_FINGERUP, 0.5f, 0.8f));
  Push(Mouse(SDL_MOUSEBUTTONUP, 270, 768, SDL_TOUCH_MOUSEID));
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);
  // A second finger while the first is down does not take over the pointer.
  Push(Finger(SDL_FINGERDOWN, 0.5f, 0.8f, 1));
  Push(Finger(SDL_FINGERDOWN, 0.5f, 0.1f, 2));
  Push(Finger(SDL_FINGERUP, 0.5f, 0.1f, 2));
  Push(Finger(SDL_FINGERUP, 0.5f, 0.8f, 1));
  window->PumpEvents();
  EXPECT_EQ(clicks, 2);
}

#ifdef CHROMA_DEBUG_KEYS
constexpr bool kDebugKeys = true;
#else
constexpr bool kDebugKeys = false;
#endif

// F (a step with the front tile's colour) is a debug build's key only.
TEST_F(WindowInputTest, KeysReachInputInTheNextFrame) {
  struct Case {
    SDL_Keycode sdl;
    KeyCode key;
    bool mapped;
  } cases[] = {{SDLK_ESCAPE, KeyCode::Escape, true}, {SDLK_SPACE, KeyCode::Space, true}, {SDLK_f, KeyCode::F, kDebugKeys}};
  for (auto& c : cases) {
    Push(Key(c.sdl));
    window->PumpEvents();
    bool seen = false;
    SceneObject* probe = SceneObject::Create("Probe");
    struct Reader : Component {
      KeyCode k;
      bool* out;
      Reader(KeyCode key, bool* o) : k(key), out(o) {}
      void Update() override { *out = *out || Input::GetKeyDown(k); }
    };
    probe->AddComponent<Reader>(c.key, &seen);
    Engine::Get().Tick(1.0f / 60);
    EXPECT_EQ(seen, c.mapped) << static_cast<int>(c.key);
    SceneObject::Destroy(probe);
    Engine::Get().Tick(1.0f / 60);
  }
}

TEST_F(WindowInputTest, TypingGoesToTheFocusedField) {
  SceneObject* o = SceneObject::Create("Name", button->gameObject()->parent());
  o->AddComponent<RectTransform>();
  auto* field = o->AddComponent<InputField>();
  field->Focus();
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "한글");
  Push(t);
  Push(Key(SDLK_BACKSPACE));
  Push(Key(SDLK_f));  // a letter key while typing is text, not the F key
  window->PumpEvents();
  EXPECT_EQ(field->text(), "한");
  Push(Key(SDLK_RETURN));
  window->PumpEvents();
  EXPECT_FALSE(field->isFocused());
}

TEST_F(WindowInputTest, ClosingTheWindowOrQuittingEndsTheLoop) {
  auto os = sdl::CreateOperatingSystem("1.2.3");
  EXPECT_EQ(os->AppVersion(), "1.2.3");
  EXPECT_TRUE(window->PumpEvents());
  os->Quit();
  EXPECT_FALSE(window->PumpEvents());
}

TEST_F(WindowInputTest, FocusAndMinimiseEventsReachTheEngineAsTheAppsPause) {
  struct Listener : Component {
    std::vector<bool>* seen;
    explicit Listener(std::vector<bool>* s) : seen(s) {}
    void OnApplicationPause(bool paused) override { seen->push_back(paused); }
  };
  std::vector<bool> seen;
  SceneObject::Create("Listener")->AddComponent<Listener>(&seen);
  auto windowEvent = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  };
  Push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));  // already in the background: no second call
  window->PumpEvents();
  EXPECT_TRUE(Engine::Get().applicationPaused());
  Push(windowEvent(SDL_WINDOWEVENT_RESTORED));
  Push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  window->PumpEvents();
  EXPECT_FALSE(Engine::Get().applicationPaused());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// A window of another shape shows the portrait picture between bars, and a
// click lands where it is drawn.
TEST_F(WindowInputTest, AWideWindowLetterboxesThePictureAndClicksFollowIt) {
  window.reset();
  sdl::WindowOptions wo;
  wo.hidden = true;
  wo.software = true;
  wo.width = 1000;
  wo.height = 960;
  sdl::RendererOptions ro;
  ro.portraitAspect = 1080.0f / 1920.0f;
  std::string error;
  window = sdl::Window::Open(wo, ro, &error);
  ASSERT_TRUE(window) << error;
  window->renderer().Render();
  EXPECT_EQ(window->renderer().width(), 540);
  EXPECT_EQ(window->renderer().height(), 960);
  EXPECT_EQ(window->renderer().originX(), 230);
  EXPECT_EQ(Engine::Get().screenWidth, 540);
  // In the box's lower half: the button; in the bar beside it: nothing.
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 230 + 270, 800));
  Push(Mouse(SDL_MOUSEBUTTONUP, 230 + 270, 800));
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 100, 800));
  Push(Mouse(SDL_MOUSEBUTTONUP, 100, 800));
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);
}

// A resize maps the clicks after it through the new picture at once, before
// any frame is drawn, and the frame after it is shown even when the picture
// keeps its size and draws the same (only the bars moved).
TEST_F(WindowInputTest, AResizeRemapsClicksAtOnceAndTheNextFrameIsShown) {
  window.reset();
  sdl::WindowOptions wo;
  wo.hidden = true;
  wo.software = true;
  wo.width = 960;
  wo.height = 540;
  sdl::RendererOptions ro;
  ro.portraitAspect = 1080.0f / 1920.0f;
  std::string error;
  window = sdl::Window::Open(wo, ro, &error);
  ASSERT_TRUE(window) << error;
  sdl::Renderer& r = window->renderer();
  r.Render();
  r.Render();
  EXPECT_FALSE(r.frameChanged()) << "a still picture";
  ASSERT_EQ(r.mapping().box, (draw::IRect{328, 0, 304, 540}));

  ASSERT_TRUE(window->Resize(1280, 540));
  window->PumpEvents();
  int w = 0, h = 0;
  window->size(w, h);
  ASSERT_EQ(w, 1280);
  EXPECT_EQ(r.mapping().box, (draw::IRect{488, 0, 304, 540}));
  // The lower half of the new box holds the button; under the old mapping
  // this point was past the picture's right edge.
  window->PostClick({488 + 290, 500});
  window->PumpEvents();
  EXPECT_EQ(clicks, 1);

  r.Render();
  EXPECT_TRUE(r.frameChanged()) << "the bars moved: the frame must be shown";
  r.Render();
  EXPECT_FALSE(r.frameChanged());
  EXPECT_FALSE(window->Resize(10, 10)) << "below the window's minimum";
}

// A tiny landscape window and a 4K one: the picture in its box, the click
// at its place in window points lands, the same click in a bar does not.
TEST_F(WindowInputTest, TinyAndHugeWindowsMapClicksToThePicture) {
  const struct {
    int w, h;
  } sizes[] = {{160, 90}, {3840, 2160}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    window.reset();
    sdl::WindowOptions wo;
    wo.hidden = true;
    wo.software = true;
    wo.width = size.w;
    wo.height = size.h;
    sdl::RendererOptions ro;
    ro.portraitAspect = 1080.0f / 1920.0f;
    std::string error;
    window = sdl::Window::Open(wo, ro, &error);
    ASSERT_TRUE(window) << error;
    window->renderer().Render();
    const draw::WindowMapping& m = window->renderer().mapping();
    ASSERT_EQ(m.windowW, size.w);
    EXPECT_EQ(m.box.h, size.h);
    EXPECT_EQ(Engine::Get().screenWidth, m.box.w);
    clicks = 0;
    // Three quarters down the picture: the button (the lower half).
    window->PostClick(m.PictureToWindow(Vec2{m.pictureW / 2.0f, m.pictureH * 0.75f}));
    window->PostClick({m.box.x / 2.0f, size.h * 0.75f});
    window->PumpEvents();
    EXPECT_EQ(clicks, 1);
  }
}

// Runs the engine's queue until `answers` has `n` entries (a few seconds at
// most: the opener is a real process).
void AwaitAnswers(const std::vector<bool>& answers, size_t n) {
  for (int i = 0; i < 5000 && answers.size() < n; ++i) {
    Engine::Get().Tick(1.0f / 60);
    if (answers.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(DesktopOsTest, OnlyWebAndMailLinksOpen) {
  // Refused links are logged, never reach a program and answer "not opened".
  std::vector<std::string> warnings;
  Debug::SetSink([&](LogLevel level, std::string_view m) {
    if (level == LogLevel::Warning) warnings.emplace_back(m);
  });
  auto os = sdl::CreateOperatingSystem("1");
  std::vector<bool> answers;
  for (const char* bad : {"file:///etc/passwd", "--help", "javascript:alert(1)", "https://", "http://a\nb", ""})
    os->OpenURL(bad, [&answers](bool opened) { answers.push_back(opened); });
  EXPECT_TRUE(answers.empty()) << "answered in a later frame";
  AwaitAnswers(answers, 6);
  Debug::SetSink(nullptr);
  EXPECT_EQ(warnings.size(), 6u);
  EXPECT_EQ(answers, std::vector<bool>(6, false));
  EXPECT_FALSE(os->OperatingSystem().empty());
  EXPECT_FALSE(os->DeviceModel().empty());
}

// The opener's exit status is the answer: an xdg-open of the test's own on
// PATH that succeeds or fails, and none at all.
TEST(DesktopOsTest, ALinkThatNoProgramOpensAnswersNotOpened) {
  namespace fs = std::filesystem;
  const fs::path bin = fs::temp_directory_path() / ("chroma-opener-" + std::to_string(::getpid()));
  fs::create_directories(bin);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.c_str(), 1);
  Debug::SetQuiet(true);
  auto os = sdl::CreateOperatingSystem("1");
  struct Case {
    const char* script;  // the opener's body; null: no opener
    bool opened;
  };
  for (const Case& c : {Case{"exit 0", true}, Case{"exit 3", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.script ? c.script : "no xdg-open");
    fs::remove(bin / "xdg-open");
    if (c.script) {
      std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << c.script << "\n";
      fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    std::vector<bool> answers;
    os->OpenURL("https://example.test/page", [&answers](bool opened) { answers.push_back(opened); });
    AwaitAnswers(answers, 1);
    EXPECT_EQ(answers, std::vector<bool>{c.opened});
  }
  Debug::SetQuiet(false);
  ::setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(bin);
}

// HOME and XDG_CONFIG_HOME pointed at a folder of the test's own for its
// lifetime.
class ScopedHome {
 public:
  ScopedHome() : root_(std::filesystem::temp_directory_path() / ("chroma-home-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    Save("HOME", home_);
    Save("XDG_CONFIG_HOME", config_);
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~ScopedHome() {
    Restore("HOME", home_);
    Restore("XDG_CONFIG_HOME", config_);
    std::filesystem::remove_all(root_);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  static void Save(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  std::filesystem::path root_;
  std::optional<std::string> home_, config_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saved documents land in the download folder the user's configuration names
// (else ~/Downloads, else the data folder), dated, owner-only, never over an
// existing file, and only under a plain name of the game's.
TEST(DesktopOsTest, SavedDocumentsAreDatedOwnerOnlyAndNeverReplaced) {
  namespace fs = std::filesystem;
  ScopedHome home;
  const fs::path data = home.root() / "data";
  auto os = sdl::CreateOperatingSystem("1", data.string());

  auto first = os->SaveDocument("chroma-account", "{\"a\":1}");
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(fs::path(first.path).parent_path(), data) << "no download folder: the data folder";
  const std::string name = fs::path(first.path).filename().string();
  EXPECT_EQ(name.rfind("chroma-account-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("chroma-account-2026-01-01.json").size()) << name;
  EXPECT_EQ(ReadAll(first.path), "{\"a\":1}");
  struct stat st {};
  ASSERT_EQ(::stat(first.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto second = os->SaveDocument("chroma-account", "{\"a\":2}");
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_NE(second.path, first.path);
  EXPECT_EQ(ReadAll(first.path), "{\"a\":1}") << "the first document is kept";

  fs::create_directories(home.root() / "Downloads");
  auto downloads = os->SaveDocument("chroma-account", "{}");
  EXPECT_EQ(fs::path(downloads.path).parent_path(), home.root() / "Downloads");

  fs::create_directories(home.root() / ".config");
  fs::create_directories(home.root() / "Fetched");
  std::ofstream(home.root() / ".config" / "user-dirs.dirs") << "# xdg-user-dirs\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  auto configured = os->SaveDocument("chroma-account", "{}");
  EXPECT_EQ(fs::path(configured.path).parent_path(), home.root() / "Fetched");

  for (const char* bad : {"", "../escape", "/etc/passwd", ".hidden", "a/b", "name.json", "a b"}) {
    auto refused = os->SaveDocument(bad, "{}");
    EXPECT_FALSE(refused.ok()) << bad;
    EXPECT_TRUE(refused.path.empty()) << bad;
  }
}

}  // namespace
}  // namespace chroma::test
