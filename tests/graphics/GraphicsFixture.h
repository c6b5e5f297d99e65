#pragma once
// A small scene for renderer tests: a camera, a root canvas of 1080 x 1920 and
// an offscreen software renderer of 540 x 960 (half the canvas), so one
// canvas unit is half a pixel and one world unit is 96 pixels.
#include <gtest/gtest.h>

#include <memory>

#include "game/content/Content.h"
#include "game/content/art/TextPresets.h"
#include "game/platform/Engine.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "game/platform/sdl/FrontEnd.h"

namespace chroma::test {

// A fresh engine showing an empty scene of its own. The game's scenes stay
// registered (the real-game tests in this program load build index 0).
inline void LoadEmptyScene() {
  content::RegisterAll();
  Engine::Reset();
  bool known = false;
  for (int i = 0; i < SceneManager::SceneCountInBuildSettings(); ++i)
    known = known || SceneManager::NameOfBuildIndex(i) == "GraphicsTest";
  if (!known) SceneManager::Register("GraphicsTest", [](Scene&) {});
  SceneManager::LoadSceneNow("GraphicsTest");
}

class GraphicsTest : public ::testing::Test {
 public:
  static constexpr int W = 540, H = 960;
  // Canvas point to output pixel (the canvas fills the output exactly here).
  static Vec2 CanvasPx(float x, float y) { return {x * W / 1080.0f, H - y * H / 1920.0f}; }


  void SetUp() override {
    LoadEmptyScene();
    SceneObject* camObj = SceneObject::Create("Main Camera");
    camObj->tag("MainCamera");
    camera = camObj->AddComponent<Camera>();
    camera->backgroundColor = Color::Hex(0x202020);
    SceneObject* canvasObj = SceneObject::Create("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    std::string error;
    renderer = Offscreen(&error);
    ASSERT_TRUE(renderer) << error;
  }
  // An offscreen software renderer of W x H with the game's text gradients.
  static std::unique_ptr<sdl::Renderer> Offscreen(std::string* error = nullptr) {
    sdl::RendererOptions options;
    options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
    return sdl::Renderer::CreateOffscreen(W, H, options, error);
  }
  void TearDown() override {
    renderer.reset();
    Engine::Reset();
  }

  // A UI image in canvas units (x, y: lower-left corner).
  Image* AddImage(const std::string& name, Rect r, Color c, SceneObject* parent = nullptr, int order = 0) {
    SceneObject* o = SceneObject::Create(name, parent ? parent : canvas->gameObject());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y};
    rt->sizeDelta = {r.width, r.height};
    if (order) {
      auto* cv = o->AddComponent<Canvas>();
      cv->overrideSorting = true;
      cv->sortingOrder = order;
    }
    auto* img = o->AddComponent<Image>();
    img->color = c;
    return img;
  }

  SpriteRenderer* AddSprite(const std::string& spriteName, Vec3 pos, Color c) {
    SceneObject* o = SceneObject::Create(spriteName);
    o->transform().localPosition = pos;
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = content::ArtSprite(spriteName);
    sr->material->SetColor("_Color", c);
    return sr;
  }

  Color At(Vec2 px) const { return renderer->PixelAt(static_cast<int>(px.x), static_cast<int>(px.y)); }
  void Draw() {
    Engine::Get().Frames(1);
    renderer->Render();
  }

  Camera* camera = nullptr;
  Canvas* canvas = nullptr;
  std::unique_ptr<sdl::Renderer> renderer;
};

inline float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace chroma::test
