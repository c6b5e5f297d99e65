// Colour-blind mode, measured on rendered runs: the three joystick colours
// stay apart for a dichromat's eye (a minimum CIELAB distance after a
// published simulation, for every table with and without the mode), and with
// the mode on a shape, not a colour, marks each sector and tile.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "game/content/art/TextPresets.h"
#include "game/data/ColorManager.h"
#include "game/platform/SceneObject.h"
#include "game/run/GameManager.h"
#include "game/run/VariableJoystick.h"
#include "support/GameHarness.h"
#include "Pictures.h"

namespace chroma::test {
namespace {

constexpr int W = 540, H = 960;
const std::string kStick = "Canvas/HUD/Left/ColorJoystick";

std::unique_ptr<sdl::Renderer> MakeRenderer() {
  sdl::RendererOptions options;
  options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
  std::string error;
  auto r = sdl::Renderer::CreateOffscreen(W, H, options, &error);
  EXPECT_TRUE(r) << error;
  return r;
}

// A run started in the given mode, the way the options switch sets it.
struct ModeRun {
  explicit ModeRun(eColorBlindMode mode) : game(7) {
    game.Advance(5);
    ColorManager::Instance()->colorBlindMode(mode);
    GameManager::Instance()->GameStart();
    game.Advance(2);
  }
  testing::GameHarness game;
};

// Sector i's direction on screen (degrees counter-clockwise from rightward):
// 0 left, 1 lower right, 2 upper right.
constexpr float kSectorAngle[3] = {180, 300, 60};

// A point of sector i at `radius` (in the background's radii), `turn`
// degrees off the sector's middle, on the picture.
Vec2 SectorPoint(const VariableJoystick& stick, int i, float radius, float turn, const Picture& picture) {
  const float a = (kSectorAngle[i] + turn) * 3.14159265f / 180.0f;
  const Vec2 p = stick.Center() + Vec2{std::cos(a), std::sin(a)} * (stick.Radius() * radius);
  return CanvasToPixel(p, picture);
}

// The three sectors' colours as drawn while each is lit, read off the PNG
// beside the symbol's place.
std::array<Color, 3> LitSectorColours(ModeRun& run) {
  std::array<Color, 3> seen{};
  auto renderer = MakeRenderer();
  auto* stick = run.game.Find(kStick)->GetComponent<VariableJoystick>();
  for (int i = 0; i < 3; ++i) {
    const float a = kSectorAngle[i] * 3.14159265f / 180.0f;
    run.game.Drag(kStick, 0.8f * std::cos(a), 0.8f * std::sin(a));
    run.game.Release(kStick);
    run.game.Frames(1);
    EXPECT_EQ(stick->litSector(), i);
    const Picture picture = RenderToPng(*renderer, "sector" + std::to_string(i));
    EXPECT_EQ(picture.width, W);
    if (picture.width == 0) return seen;
    const Vec2 px = SectorPoint(*stick, i, 0.5f, 30, picture);
    seen[static_cast<size_t>(i)] = picture.At(static_cast<int>(px.x), static_cast<int>(px.y));
  }
  return seen;
}

float ClosestPair(const std::array<Color, 3>& colours, const Matrix3& eye) {
  float closest = 1e9f;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      closest = std::min(closest, DeltaE(SeenAs(colours[static_cast<size_t>(i)], eye),
                                         SeenAs(colours[static_cast<size_t>(j)], eye)));
  return closest;
}

// The free colour set of each table, seen by each eye. A CIE76 distance of
// 25 reads as a different colour at a glance; a mode's own table must do far
// better for its eye than the default table does (about 34 under
// deuteranopia), or the mode would not be worth its switch.
struct DistanceCase {
  eColorBlindMode mode;
  const char* eyeName;
  const Matrix3* eye;
  float minDistance;
};
const DistanceCase kDistanceCases[] = {
    {eColorBlindMode::Off, "normal", &kNormalVision, 40},
    {eColorBlindMode::Off, "deuteranopia", &kMachadoDeuteranopia, 25},
    {eColorBlindMode::Off, "protanopia", &kMachadoProtanopia, 25},
    {eColorBlindMode::Deuteranopia, "deuteranopia", &kMachadoDeuteranopia, 60},
    {eColorBlindMode::Deuteranopia, "protanopia", &kMachadoProtanopia, 25},
    {eColorBlindMode::Protanopia, "protanopia", &kMachadoProtanopia, 60},
    {eColorBlindMode::Protanopia, "deuteranopia", &kMachadoDeuteranopia, 25},
    {eColorBlindMode::Tritanopia, "tritanopia", &kMachadoTritanopia, 60},
    {eColorBlindMode::Tritanopia, "normal", &kNormalVision, 40},
};

TEST(ColorBlind, TheThreeJoystickColoursStayApartForEachEye) {
  std::array<std::array<Color, 3>, ColorManager::MODE_COUNT> drawn{};
  for (int m = 0; m < ColorManager::MODE_COUNT; ++m) {
    ModeRun run(static_cast<eColorBlindMode>(m));
    drawn[static_cast<size_t>(m)] = LitSectorColours(run);
  }
  for (const DistanceCase& c : kDistanceCases) {
    const float d = ClosestPair(drawn[static_cast<size_t>(c.mode)], *c.eye);
    EXPECT_GE(d, c.minDistance) << "table " << ColorManager::NameOf(c.mode) << " seen by " << c.eyeName;
    std::printf("[ distance ] table %-12s eye %-12s closest pair %.1f\n",
                std::string(ColorManager::NameOf(c.mode)).c_str(), c.eyeName, d);
  }
}

// With the mode on, each sector's middle shows its symbol's ink over the
// sector's colour; with it off the colour alone. The three symbols differ.
TEST(ColorBlind, SymbolsMarkTheSectorsOnlyWhileTheModeIsOn) {
  for (eColorBlindMode mode : {eColorBlindMode::Off, eColorBlindMode::Deuteranopia}) {
    ModeRun run(mode);
    auto* stick = run.game.Find(kStick)->GetComponent<VariableJoystick>();
    const bool on = mode != eColorBlindMode::Off;
    auto renderer = MakeRenderer();
    const Picture picture = RenderToPng(*renderer, "symbols");
    ASSERT_EQ(picture.width, W);
    const auto set = ColorManager::CurrentColorSet();
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
      const ColorSetting& s = ColorManager::Instance()->GetColorSetting(set[static_cast<size_t>(i)]);
      const Vec2 middle = SectorPoint(*stick, i, 0.63f, 0, picture);
      const Color seen = picture.At(static_cast<int>(middle.x), static_cast<int>(middle.y));
      const float toInk = DeltaE(SeenAs(seen, kNormalVision), SeenAs(s.symbolColor, kNormalVision));
      if (on) {
        EXPECT_LT(toInk, 12) << "sector " << i << " shows no symbol at its middle";
        names.insert(s.symbolName);
      } else {
        EXPECT_GT(toInk, 20) << "sector " << i << " shows a symbol with the mode off";
      }
      EXPECT_EQ(stick->shownSymbols()[static_cast<size_t>(i)], on ? set[static_cast<size_t>(i)] : -1);
    }
    if (on) {
      EXPECT_EQ(names.size(), 3u);
    }
    const nlohmann::json state = run.game.State();
    EXPECT_EQ(state["colorBlind"]["mode"], std::string(ColorManager::NameOf(mode)));
    for (const auto& tile : state["tiles"]) {
      if (tile["isInit"].get<bool>() && !tile["isFeverTile"].get<bool>()) {
        EXPECT_EQ(tile["symbol"].is_string(), on) << tile.dump();
      }
    }
  }
}

}  // namespace
}  // namespace chroma::test
