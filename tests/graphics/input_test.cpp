// The window's input translation, on SDL's dummy video driver: mouse and
// touch become pointer presses with hit testing, the mouse events SDL derives
// from touches are ignored, keys reach Input, typing reaches the focused field.
#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "GraphicsFixture.h"
#include "game/platform/sdl/SdlInternal.h"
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

TEST(LetterboxTest, TheBoxKeepsTheAspectAndPointsMapThroughHighDpi) {
  const float portrait = 1080.0f / 1920.0f;
  struct Case {
    int w, h;
    float aspect;
    SDL_Rect box;
  };
  const Case cases[] = {
      {540, 960, portrait, {0, 0, 540, 960}},       // already portrait
      {1000, 960, portrait, {230, 0, 540, 960}},    // wide: bars left and right
      {540, 1200, portrait, {0, 120, 540, 960}},    // tall: bars above and below
      {2160, 1920, portrait, {540, 0, 1080, 1920}}, // a 2x drawable of a wide window
      {1000, 960, 0, {0, 0, 1000, 960}},            // no aspect: the whole output
  };
  for (const Case& c : cases) {
    const SDL_Rect b = sdl::LetterboxRect(c.w, c.h, c.aspect);
    EXPECT_EQ(b.x, c.box.x) << c.w << "x" << c.h;
    EXPECT_EQ(b.y, c.box.y) << c.w << "x" << c.h;
    EXPECT_EQ(b.w, c.box.w) << c.w << "x" << c.h;
    EXPECT_EQ(b.h, c.box.h) << c.w << "x" << c.h;
  }
  // A window of 1080x960 points with a drawable of 2160x1920 pixels: the
  // point in the middle of the window is the middle of the box.
  const SDL_Rect box = sdl::LetterboxRect(2160, 1920, portrait);
  const Vec2 p = sdl::WindowToBox({540, 480}, 1080, 960, 2160, 1920, box);
  EXPECT_FLOAT_EQ(p.x, 540);
  EXPECT_FLOAT_EQ(p.y, 960);
}

TEST(DesktopOsTest, OnlyWebAndMailLinksOpen) {
  // Refused links are logged and never reach a program.
  std::vector<std::string> warnings;
  Debug::SetSink([&](LogLevel level, std::string_view m) {
    if (level == LogLevel::Warning) warnings.emplace_back(m);
  });
  auto os = sdl::CreateOperatingSystem("1");
  for (const char* bad : {"file:///etc/passwd", "--help", "javascript:alert(1)", "https://", "http://a\nb", ""})
    os->OpenURL(bad);
  Debug::SetSink(nullptr);
  EXPECT_EQ(warnings.size(), 6u);
  EXPECT_FALSE(os->OperatingSystem().empty());
  EXPECT_FALSE(os->DeviceModel().empty());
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
