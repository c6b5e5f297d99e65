// The run's calls (GameManager, GameUI, the continue, result and pause
// popups) and its parts of the state line: run, tiles, avatar, hud and
// runPopups.
#include <nlohmann/json.hpp>

#include "game/data/ColorManager.h"
#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/platform/Time.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/PausePopup.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/run/VariableJoystick.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// Looked up at each use, not kept, so a registered row acts on the instance that is current when
// the call runs.
GameManager* Gm() { return GameManager::Instance(); }

// Range check shared by OnClickUp and the OnSelectIndex row. Both run it before touching the game,
// so a refused index changes nothing: 3 comes back as "colour index 3 is not 0, 1 or 2".
std::string ColorIndex(int i) {
  if (i < 0 || i > 2) return "colour index " + std::to_string(i) + " is not 0, 1 or 2";
  return {};
}

// No argument: the selected colour; one argument: that colour.
std::string OnClickUp(const json& args, json&) {
  // Same test as NoArgs, used here to pick the overload: null and [] both mean the selected
  // colour.
  if (args.is_null() || (args.is_array() && args.empty())) {
    Gm()->OnClickUp();
    return {};
  }
  int v = 0;
  // Shape is checked before range: ["1"] stops here, while [5] passes and is stopped by ColorIndex
  // on the next line.
  if (auto err = IntArg(args, "GameManager.OnClickUp", v); !err.empty()) return err;
  if (auto err = ColorIndex(v); !err.empty()) return err;
  Gm()->OnClickUp(v);
  return {};
}

// A HUD operation; nothing happens while the run has no HUD.
std::function<void()> OnHud(void (GameUI::*op)()) {
  // Only `op` is captured. The HUD is looked up when the call runs, so one that appears after the
  // rows were registered is still found. Without a HUD the function simply returns, and NoArgCall
  // then reports success.
  return [op] {
    if (GameUI* ui = Gm()->gameUI) (ui->*op)();
  };
}

// There is no default case, so a compiler with switch warnings on can point out a newly added
// state. Until it is named here, such a state prints as "?".
const char* StateName(eGameState s) {
  switch (s) {
    case eGameState::GameReady:
      return "GameReady";
    case eGameState::GameIng:
      return "GameIng";
    case eGameState::GameEnd:
      return "GameEnd";
  }
  return "?";
}

// Floats pass through Round so that equal runs print equal text, and a missing fever gauge reads
// 0.0. `coin` is the manager's own field, separate from the balance that the profile state prints.
void RunState(json& out) {
  GameManager* gm = Gm();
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

// The name of a colour setting's symbol.
json SymbolOf(int colorSetting) { return ColorManager::Instance()->GetColorSetting(colorSetting).symbolName; }

// Lists the tiles in the order of queseTiles, and prints [] when there are none. The symbol name
// is looked up only for a tile that shows its symbol; otherwise the entry holds null.
void TilesState(json& out) {
  out = json::array();
  for (TileObject* t : Gm()->queseTiles)
    out.push_back({{"tileIndex", t->tileIndex},
                   {"index", t->index},
                   {"isCoin", t->isCoin},
                   {"isFeverTile", t->isFeverTile()},
                   {"isInit", t->isInit},
                   {"symbol", t->symbolShown() ? SymbolOf(t->colorSettingIndex()) : json(nullptr)}});
}

// Null while there is no player. `shown` is the object's own flag, so a hidden parent does not
// change it, and `height` is its y position rounded to four decimals: 1.23456 prints as 1.2346.
void AvatarState(json& out) {
  PlayerObject* p = Gm()->player;
  if (!p) {
    out = nullptr;
    return;
  }
  out = {{"shown", p->gameObject()->activeSelf()},
         {"index", p->index},
         {"height", Round(p->gameObject()->position().y)}};
}

// -1 stands for a missing joystick, so HudState can pass its pointer on unchecked.
int LitSector(const VariableJoystick* j) { return j ? j->litSector() : -1; }

// The symbol on each sector, null where none is shown.
json SectorSymbols(const VariableJoystick* j) {
  // The array has three entries even without a joystick, so an entry's position is its sector. A
  // negative setting means no symbol: settings 1, -1, 0 give a name, null, a name.
  json out = json::array();
  for (int i = 0; i < 3; ++i) {
    const int setting = j ? j->shownSymbols()[static_cast<size_t>(i)] : -1;
    out.push_back(setting >= 0 ? SymbolOf(setting) : json(nullptr));
  }
  return out;
}

void HudState(json& out) {
  GameManager* gm = Gm();
  GameUI* ui = gm->gameUI;
  if (!ui) {
    out = nullptr;
    return;
  }
  // The right side's own flag decides the layout. Left is also the fallback when the right object
  // is missing or inactive.
  const bool rightShown = ui->right && ui->right->activeSelf();
  // Can be null. LitSector and SectorSymbols accept that, giving -1 and three nulls, and
  // selectShown tests it first.
  const VariableJoystick* active = rightShown ? gm->rightJoystick : gm->leftJoystick;
  // Only `shown` looks at the whole parent chain. The other visibility values read each part's own
  // flag, so they still tell the parts' state while a parent hides the HUD. The fever ticket text
  // is printed only while its object is active, else null.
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
      {"joystickSymbols", SectorSymbols(active)},
      {"selectShown", active && active->selectObj && active->selectObj->activeSelf()},
      {"isFeverItemUse", ui->isFeverItemUse},
  };
}

// A popup has a key only while it exists and is active, so with both closed the value is {}.
// HasInstance is asked first, so printing the state calls Instance() only for a popup that already
// exists. The two checks are independent, and both keys can appear together.
void RunPopupsState(json& out) {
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

// The quoted names are the keys of the rows. OnClickUp is entered as a bare row because it takes
// zero or one argument, which neither NoArgCall nor IntCall allows. The HUD rows go through OnHud,
// while the popup rows ask for their instance at the moment of the call.
void AddRunRows(Registry& registry) {
  registry.AddCalls({
      NoArgCall("GameManager.GameStart", [] { Gm()->GameStart(); }),
      {"GameManager.OnClickUp", OnClickUp},
      IntCall("GameManager.OnSelectIndex",
              [](int v) {
                // A text returned here passes through IntCall unchanged as the call's error, and
                // OnSelectIndex is not reached.
                if (auto err = ColorIndex(v); !err.empty()) return err;
                Gm()->OnSelectIndex(v);
                return std::string();
              }),
      NoArgCall("GameManager.AddTile", [] { Gm()->AddTile(); }),
      NoArgCall("GameManager.CheckFever", [] { Gm()->CheckFever(); }),
      NoArgCall("GameManager.SetItemFever", [] { Gm()->SetItemFever(); }),
      NoArgCall("GameManager.GameOver", [] { Gm()->GameOver(); }),
      NoArgCall("GameManager.OpenContinue", [] { Gm()->OpenContinue(); }),
      NoArgCall("GameManager.SetRevive", [] { Gm()->SetRevive(); }),
      NoArgCall("GameManager.OnReset", [] { Gm()->OnReset(); }),
      NoArgCall("GameManager.OnClickPause", [] { Gm()->OnClickPause(); }),
      NoArgCall("GameManager.OnClickRestart", [] { Gm()->OnClickRestart(); }),

      NoArgCall("GameUI.OnClickUp", OnHud(&GameUI::OnClickUp)),
      NoArgCall("GameUI.OnClickFever", OnHud(&GameUI::OnClickFever)),
      NoArgCall("GameUI.AdFeverSuccess", OnHud(&GameUI::AdFeverSuccess)),
      NoArgCall("GameUI.AdFeverFail", OnHud(&GameUI::AdFeverFail)),
      NoArgCall("GameUI.OnClickPause", OnHud(&GameUI::OnClickPause)),

      NoArgCall("ContinuePopup.Open", [] { ContinuePopup::Instance()->Open(); }),
      NoArgCall("ContinuePopup.OnClickCoin", [] { ContinuePopup::Instance()->OnClickCoin(); }),
      NoArgCall("ContinuePopup.OnClickAd", [] { ContinuePopup::Instance()->OnClickAd(); }),
      NoArgCall("ContinuePopup.AdSuccess", [] { ContinuePopup::Instance()->AdSuccess(); }),
      NoArgCall("ContinuePopup.AdFailed", [] { ContinuePopup::Instance()->AdFailed(); }),
      NoArgCall("ContinuePopup.Close", [] { ContinuePopup::Instance()->Close(); }),
      NoArgCall("ResultPopup.Close", [] { ResultPopup::Instance()->Close(); }),
      NoArgCall("ResultPopup.OnClickRewardAd", [] { ResultPopup::Instance()->OnClickRewardAd(); }),
      NoArgCall("ResultPopup.SuccessAd", [] { ResultPopup::Instance()->SuccessAd(); }),
      NoArgCall("PausePopup.Open", [] { PausePopup::Instance()->Open(); }),
      NoArgCall("PausePopup.Close", [] { PausePopup::Instance()->Close(); }),
      NoArgCall("PausePopup.OnClicklLobby", [] { PausePopup::Instance()->OnClicklLobby(); }),
  });
  // Each function assigns its whole value before filling it, so nothing from an earlier line
  // carries over.
  registry.AddStates({
      {"run", RunState},
      {"tiles", TilesState},
      {"avatar", AvatarState},
      {"hud", HudState},
      {"runPopups", RunPopupsState},
  });
}

}  // namespace chroma::driver
