// The run's part of the headless driver: the public operations a script may
// call, and the run, tiles, avatar, HUD, lobby and screens in the state line.
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/content/run/RunBuilders.h"
#include "game/data/DataManager.h"
#include "game/framework/Driver.h"
#include "game/framework/UIManager.h"
#include "game/framework/BaseUI.h"
#include "game/platform/Engine.h"
#include "game/platform/Time.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/PausePopup.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/run/VariableJoystick.h"
#include "game/screens/LobbyUI.h"

namespace chroma::content::run {

namespace {

using nlohmann::json;

// Floats rounded to 1e-4 so the line reads well and compares as text.
double Round(float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; }

// Null counts as not shown. The hierarchy is asked, so an object that is switched on under a
// hidden parent is not shown either.
bool Shown(const SceneObject* o) { return o && o->activeInHierarchy(); }
bool Shown(const Component* c) { return c && Shown(c->gameObject()); }

// Accepts a missing argument (null) or an empty array. Like the other checks here it returns an
// empty string for success and the error text otherwise.
std::string NoArgs(const json& args, const std::string& name) {
  if (!args.is_null() && !(args.is_array() && args.empty())) return "\"" + name + "\" takes no arguments";
  return {};
}

// Wants an array of exactly one integer: [2] passes, while 2 and [2.0] are refused. On an error
// out keeps its old value.
std::string IntArg(const json& args, const std::string& name, int& out) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_number_integer())
    return "\"" + name + "\" takes one integer argument";
  out = args[0].get<int>();
  return {};
}

// The same rule for a boolean; the numbers 0 and 1 are not accepted in its place.
std::string BoolArg(const json& args, const std::string& name, bool& out) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_boolean())
    return "\"" + name + "\" takes one true/false argument";
  out = args[0].get<bool>();
  return {};
}

// Registers an operation without arguments or result. The name and function are copied into the
// handler, which outlives this call.
void Plain(const std::string& name, std::function<void()> fn) {
  driver::RegisterCall(name, [name, fn](const json& args, json&) -> std::string {
    if (auto err = NoArgs(args, name); !err.empty()) return err;
    fn();
    return {};
  });
}

// Here the function returns an error text of its own, so it can still refuse a value that passed
// the type check, such as a colour index out of range.
void WithInt(const std::string& name, std::function<std::string(int)> fn) {
  driver::RegisterCall(name, [name, fn](const json& args, json&) -> std::string {
    int v = 0;
    if (auto err = IntArg(args, name, v); !err.empty()) return err;
    return fn(v);
  });
}

void WithBool(const std::string& name, std::function<void(bool)> fn) {
  driver::RegisterCall(name, [name, fn](const json& args, json&) -> std::string {
    bool v = false;
    if (auto err = BoolArg(args, name, v); !err.empty()) return err;
    fn(v);
    return {};
  });
}

// Guards the operations that take a colour. An index of 3 gives "colour index 3 is not 0, 1 or 2",
// and the run is not touched.
std::string ColorIndex(int i) {
  if (i < 0 || i > 2) return "colour index " + std::to_string(i) + " is not 0, 1 or 2";
  return {};
}

void RegisterCalls() {
  // A pointer to the Instance function, not to the manager. Each call looks the manager up afresh,
  // so registering needs no scene and no handler keeps an old pointer.
  GameManager* (*gm)() = &GameManager::Instance;
  Plain("GameManager.GameStart", [gm] { gm()->GameStart(); });
  // Takes either no argument or one colour index, which neither Plain nor WithInt allows, so it is
  // registered by hand. The index is checked before the run sees it.
  driver::RegisterCall("GameManager.OnClickUp", [gm](const json& args, json&) -> std::string {
    if (args.is_null() || (args.is_array() && args.empty())) {
      gm()->OnClickUp();
      return {};
    }
    int v = 0;
    if (auto err = IntArg(args, "GameManager.OnClickUp", v); !err.empty()) return err;
    if (auto err = ColorIndex(v); !err.empty()) return err;
    gm()->OnClickUp(v);
    return {};
  });
  WithInt("GameManager.OnSelectIndex", [gm](int v) {
    if (auto err = ColorIndex(v); !err.empty()) return err;
    gm()->OnSelectIndex(v);
    return std::string();
  });
  Plain("GameManager.AddTile", [gm] { gm()->AddTile(); });
  Plain("GameManager.CheckFever", [gm] { gm()->CheckFever(); });
  Plain("GameManager.SetItemFever", [gm] { gm()->SetItemFever(); });
  Plain("GameManager.GameOver", [gm] { gm()->GameOver(); });
  Plain("GameManager.OpenContinue", [gm] { gm()->OpenContinue(); });
  Plain("GameManager.SetRevive", [gm] { gm()->SetRevive(); });
  Plain("GameManager.OnReset", [gm] { gm()->OnReset(); });
  Plain("GameManager.OnClickPause", [gm] { gm()->OnClickPause(); });
  Plain("GameManager.OnClickRestart", [gm] { gm()->OnClickRestart(); });

  auto ui = [gm] { return gm()->gameUI; };
  // Turns a GameUI method into a plain function that finds the HUD at the time of the call.
  // Without a HUD it does nothing, and the script still gets a success.
  auto withUi = [ui](void (GameUI::*op)()) {
    return [ui, op] {
      if (GameUI* u = ui()) (u->*op)();
    };
  };
  Plain("GameUI.OnClickUp", withUi(&GameUI::OnClickUp));
  Plain("GameUI.OnClickFever", withUi(&GameUI::OnClickFever));
  Plain("GameUI.AdFeverSuccess", withUi(&GameUI::AdFeverSuccess));
  Plain("GameUI.AdFeverFail", withUi(&GameUI::AdFeverFail));
  Plain("GameUI.OnClickPause", withUi(&GameUI::OnClickPause));

  Plain("ContinuePopup.Open", [] { ContinuePopup::Instance()->Open(); });
  Plain("ContinuePopup.OnClickCoin", [] { ContinuePopup::Instance()->OnClickCoin(); });
  Plain("ContinuePopup.OnClickAd", [] { ContinuePopup::Instance()->OnClickAd(); });
  Plain("ContinuePopup.AdSuccess", [] { ContinuePopup::Instance()->AdSuccess(); });
  Plain("ContinuePopup.AdFailed", [] { ContinuePopup::Instance()->AdFailed(); });
  Plain("ContinuePopup.Close", [] { ContinuePopup::Instance()->Close(); });
  Plain("ResultPopup.Close", [] { ResultPopup::Instance()->Close(); });
  Plain("ResultPopup.OnClickRewardAd", [] { ResultPopup::Instance()->OnClickRewardAd(); });
  Plain("ResultPopup.SuccessAd", [] { ResultPopup::Instance()->SuccessAd(); });
  Plain("PausePopup.Open", [] { PausePopup::Instance()->Open(); });
  Plain("PausePopup.Close", [] { PausePopup::Instance()->Close(); });
  Plain("PausePopup.OnClicklLobby", [] { PausePopup::Instance()->OnClicklLobby(); });

  // The GameManager's field is cast to the concrete lobby. An unset field or another type gives
  // null, and the two calls below then do nothing.
  auto lobby = [gm] { return dynamic_cast<LobbyUI*>(gm()->LobbyUI); };
  Plain("LobbyUI.OnClickGameStart", [lobby] {
    if (LobbyUI* l = lobby()) l->OnClickGameStart();
  });
  Plain("LobbyUI.SetTimer", [lobby] {
    if (LobbyUI* l = lobby()) l->SetTimer();
  });

  // Profile values a script sets up before a run (balances, entitlement,
  // control layout), unless the profile's own content offers them.
  if (!driver::HasCall("DataManager.coin"))
    WithInt("DataManager.coin", [](int v) {
      DataManager::Instance()->coin(v);
      return std::string();
    });
  if (!driver::HasCall("DataManager.feverTicket"))
    WithInt("DataManager.feverTicket", [](int v) {
      DataManager::Instance()->feverTicket(v);
      return std::string();
    });
  // This value is a plain field and is assigned directly, while the joystick choice below goes
  // through its setter.
  if (!driver::HasCall("DataManager.isAdRemove"))
    WithBool("DataManager.isAdRemove", [](bool v) { DataManager::Instance()->isAdRemove = v; });
  if (!driver::HasCall("DataManager.isJoystick"))
    WithBool("DataManager.isJoystick", [](bool v) { DataManager::Instance()->isJoystick(v); });
}

const char* StateName(eGameState s) {
  switch (s) {
    case eGameState::GameReady:
      return "GameReady";
    case eGameState::GameIng:
      return "GameIng";
    case eGameState::GameEnd:
      return "GameEnd";
  }
  // Reached only by a value outside the three enumerators, so the state line still gets a readable
  // text.
  return "?";
}

// Replaces out with the run's values. The GameManager must exist, but the fever gauge may be
// missing and then counts as 0.
void RunState(json& out) {
  GameManager* gm = GameManager::Instance();
  out = {
      {"currentGameState", StateName(gm->currentGameState)},
      {"score", gm->score},
      {"hp", Round(gm->hpValue())},
      {"feverScore", gm->feverScore},
      {"isFeverMode", gm->isFeverMode},
      {"coin", gm->coin},
      {"playerIndex", gm->playerIndex},
      {"tileIndex", gm->tileIndex},
      {"selectIndex", gm->selectIndex()},
      {"isRevive", gm->isRevive},
      {"feverGauge", gm->feverGauge ? Round(gm->feverGauge->value()) : 0.0},
      {"timeScale", Round(Time::timeScale())},
  };
}

void TilesState(json& out) {
  out = json::array();
  // Tiles are listed in the queue's own order. With no tiles the result is an empty array, not
  // null.
  for (TileObject* t : GameManager::Instance()->queseTiles)
    out.push_back({{"tileIndex", t->tileIndex},
                   {"index", t->index},
                   {"isCoin", t->isCoin},
                   {"isFeverTile", t->isFeverTile()},
                   {"isInit", t->isInit}});
}

void AvatarState(json& out) {
  PlayerObject* p = GameManager::Instance()->player;
  // A missing avatar is reported as null, which a script can tell from one that exists but is
  // hidden ("shown" false).
  if (!p) {
    out = nullptr;
    return;
  }
  out = {{"shown", p->gameObject()->activeSelf()},
         {"index", p->index},
         {"height", Round(p->gameObject()->position().y)}};
}

// Without a joystick the answer is -1.
int LitSector(const VariableJoystick* j) { return j ? j->litSector() : -1; }

void HudState(json& out) {
  GameManager* gm = GameManager::Instance();
  GameUI* ui = gm->gameUI;
  if (!ui) {
    out = nullptr;
    return;
  }
  // The right layout's own switch decides which side is in use. If it is off or not set, the left
  // one is reported and its stick is read below.
  const bool rightShown = ui->right && ui->right->activeSelf();
  const VariableJoystick* active = rightShown ? gm->rightJoystick : gm->leftJoystick;
  // "shown" takes the parents into account, while the other visibility flags give each object's
  // own switch, even when the whole HUD is hidden. Missing texts become empty strings.
  // "feverTicket" is null when the count is hidden, which differs from a visible "x0".
  out = {
      {"shown", Shown(ui)},
      {"score", ui->textScore ? ui->textScore->text : ""},
      {"scoreShown", ui->textScore && ui->textScore->gameObject()->activeSelf()},
      {"scoreGradient", ui->textScore ? ui->textScore->gradientPreset : ""},
      {"coin", ui->textCoin ? ui->textCoin->text : ""},
      {"help", ui->help && ui->help->activeSelf()},
      {"helpJump", ui->textJump ? ui->textJump->text : ""},
      {"helpColor", ui->textColor ? ui->textColor->text : ""},
      {"fever", ui->fever && ui->fever->activeSelf()},
      {"feverAd", ui->feverAd && ui->feverAd->activeSelf()},
      {"feverTicket", ui->feverText && ui->feverText->gameObject()->activeSelf() ? json(ui->feverText->text)
                                                                                  : json(nullptr)},
      {"feverObj", ui->feverObj && ui->feverObj->activeSelf()},
      {"layout", rightShown ? "right" : "left"},
      {"joystickSector", LitSector(active)},
      {"selectShown", active && active->selectObj && active->selectObj->activeSelf()},
      {"isFeverItemUse", ui->isFeverItemUse},
  };
}

void LobbyState(json& out) {
  // A lobby that is unset or of another type gives null for the whole entry.
  auto* lobby = dynamic_cast<LobbyUI*>(GameManager::Instance()->LobbyUI);
  if (!lobby) {
    out = nullptr;
    return;
  }
  out = {{"shown", Shown(lobby)},
         {"topMenu", lobby->TopMenu && lobby->TopMenu->activeSelf()},
         {"start", lobby->btnStart && lobby->btnStart->gameObject()->activeSelf()},
         {"coin", lobby->textCoin ? lobby->textCoin->text : ""},
         {"rank", lobby->textBestScore ? lobby->textBestScore->text : ""}};
}

void ScreensState(json& out) {
  out = json::array();
  // Asks for a live manager first, so that reading the state does not go through Instance without
  // one. The list then stays empty.
  if (!UIManager::HasLiveInstance()) return;
  // Walks the stack in its own order and skips entries whose screen is gone or switched off.
  for (const auto& h : UIManager::Instance()->popupStack)
    if (BaseUI<>* s = h.get(); s && s->gameObject()->activeSelf()) out.push_back(s->ScreenName());
}

// Adds a key only for a popup that exists and is active, so a closed popup is absent rather than
// null. HasInstance is asked before Instance, so a popup that was not created is left alone.
void PopupsDetail(json& out) {
  out = json::object();
  if (ContinuePopup::HasInstance()) {
    ContinuePopup* c = ContinuePopup::Instance();
    if (c->gameObject()->activeSelf())
      out["continue"] = {{"count", c->textCount ? c->textCount->text : ""}, {"time", Round(c->time)}};
  }
  if (ResultPopup::HasInstance()) {
    ResultPopup* r = ResultPopup::Instance();
    if (r->gameObject()->activeSelf())
      out["result"] = {{"score", r->textScore ? r->textScore->text : ""},
                       {"bestScore", r->textBestScore ? r->textBestScore->text : ""},
                       {"rank", r->textRank ? r->textRank->text : ""},
                       {"coin", r->textCoin ? r->textCoin->text : ""},
                       {"adCount", r->adCount},
                       {"reviewCount", r->reviewCount}};
  }
}

}  // namespace

// Registers the operations and then one reader for each part of the state line. The order relative
// to other content matters only for the DataManager names, where the earlier registration is kept.
void RegisterRunDriver() {
  RegisterCalls();
  driver::RegisterState("run", RunState);
  driver::RegisterState("tiles", TilesState);
  driver::RegisterState("avatar", AvatarState);
  driver::RegisterState("hud", HudState);
  driver::RegisterState("lobby", LobbyState);
  driver::RegisterState("screens", ScreensState);
  driver::RegisterState("runPopups", PopupsDetail);
}

}  // namespace chroma::content::run
