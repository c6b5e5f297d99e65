#pragma once
// Boots the real game content headless for tests: the registered scenes,
// templates and art (content::RegisterAll), a fresh engine, the headless
// services (in-memory preferences, scripted house ads and platform sign-in,
// recording OS and audio), the embedded backend on an in-memory database,
// the main scene "Lobby" loaded, and the intro and the guest sign-in run
// through (a few simulated seconds). The clock only moves when a test moves
// it. Every frame ends with the engine's check of the shown screens against
// the popup stack (CheckShownScreens), and so does State(): a screen shown
// off the stack, or a stacked one hidden, fails the test.
//
//   GameHarness game;                        // booted, lobby shown
//   game.Click("Canvas/Lobby/StartButton");  // press a button by path
//   game.Advance(1.5f);                      // 1.5 s in frames of 1/60 s
//   game.Key(KeyCode::F);                    // key down, then one frame
//   game.Drag("Canvas/HUD/Left/ColorJoystick", 0, -1);   // radii, y up
//   nlohmann::json s = game.State();         // the driver's state line
//
// Destroying the harness tears the scenes down and resets the profile and
// the event hub, so each test starts from a fresh process state.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "game/platform/Input.h"
#include "game/platform/SceneObject.h"
#include "game/platform/Services.h"
#include "game/platform/headless/HeadlessServices.h"
#include "protocol/Contract.h"

namespace chroma::testing {

class ScriptedIdentityProvider;

struct GameHarnessOptions {
  unsigned seed = 1;
  // Let the display-name prompt a new guest account gets open after sign-in,
  // as on a first start; without it the prompt is left out and nothing is
  // stacked over the lobby after the boot.
  bool askDisplayName = false;
  // The headless services to boot on (a fixture's); null: the harness's own.
  HeadlessServices* services = nullptr;
  // Services of the test's own in place of the headless ones (a recording OS
  // with another region, say).
  Services overrides = {};
  // The Google accounts the embedded backend knows, by server auth code (the
  // platform sign-in's code is scripted on the headless services); every
  // other code is refused.
  std::map<std::string, std::string, std::less<>> googleAccounts = {};
  // A settings file (chroma-server.toml's form) the embedded backend reads;
  // empty: the defaults.
  std::string settingsFile = {};
};

class GameHarness {
 public:
  explicit GameHarness(unsigned seed = 1, bool askDisplayName = false);
  explicit GameHarness(GameHarnessOptions options);
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  static constexpr float kFrame = 1.0f / 60.0f;

  void Frames(int n);
  void Advance(float seconds);
  // A rewarded ad's view of the placement, taken from the backend and
  // reported complete by the house network, as the ad front does before an
  // ad reward (the embedded backend does not time views); its id.
  std::string AdView(protocol::AdPlacement at);
  // The key reads as down in the next frame; Key also runs that frame.
  void PressKey(KeyCode key);
  void Key(KeyCode key);

  // The object at a path from a scene root, or null.
  SceneObject* Find(const std::string& path) const;
  // Presses the button at path; false (and a test failure) when there is no
  // shown, interactable button there.
  bool Click(const std::string& path);
  // Touches the joystick at path at an offset from its centre (in radii, y
  // up), pressing it first when it is not pressed; Release lifts the touch.
  void Drag(const std::string& path, float x, float y);
  void Release(const std::string& path);

  // The headless driver's state line.
  nlohmann::json State() const;

  HeadlessServices& services() { return *services_; }
  // The embedded backend's stand-in for Google's token exchange.
  ScriptedIdentityProvider& google();
  MemoryPreferences& prefs() { return services_->prefs(); }
  // Sign-in finished with the profile loaded.
  bool signedIn() const;
  // A second start on the same device: the scenes, the profile and the
  // session go, the preferences and the backend's database stay; the game
  // boots again up to the end of its sign-in (false when it did not finish).
  bool Restart();
  // Frames the last boot took from the first frame to the end of sign-in.
  int bootFrames() const { return bootFrames_; }

 private:
  struct Backend;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<HeadlessServices> ownServices_;
  HeadlessServices* services_ = nullptr;
  int bootFrames_ = 0;
  bool askDisplayName_ = false;
  bool Boot();
};

}  // namespace chroma::testing
