// The run's calls (GameManager, GameUI, the continue, result and pause
// popups, the record of the last run and its replay) and its parts of the
// state line: run, tiles, avatar, hud and runPopups.
#include <cstdint>
#include <vector>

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

// Looked up afresh by each row, so none of them keeps a manager pointer from one call to the next.
GameManager* Gm() { return GameManager::Instance(); }

// Gives an error text, empty when the index is good, so callers return it as it stands: 2 passes,
// -1 and 3 are refused before the manager sees them.
std::string ColorIndex(int i) {
  if (i < 0 || i > 2) return "colour index " + std::to_string(i) + " is not 0, 1 or 2";
  return {};
}

// No argument: the selected colour; one argument: that colour.
std::string OnClickUp(const json& args, json&) {
  // Null and an empty array both count as no argument, so this is settled before IntArg reads an
  // integer from the array.
  if (args.is_null() || (args.is_array() && args.empty())) {
    Gm()->OnClickUp();
    return {};
  }
  int v = 0;
  if (auto err = IntArg(args, "GameManager.OnClickUp", v); !err.empty()) return err;
  if (auto err = ColorIndex(v); !err.empty()) return err;
  Gm()->OnClickUp(v);
  return {};
}

// Writes two lowercase digits for each byte, high half first, so 47 becomes "2f" and an empty
// record becomes empty text. FromHex reads this form back.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes digits of either case. Use `out` only after true: an odd length leaves it untouched, but a
// bad digit further on leaves the bytes read so far in it. Empty text is valid and gives no bytes.
bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // No digit has a negative value, so -1 can mark a character that is not hex.
    return -1;
  };
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "2f", hi is 2 and lo is 15, which gives 2 * 16 + 15 = 47.
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// A seed as the state line writes it: decimal text (64 bits do not fit a
// JSON number exactly).
bool SeedArg(const json& v, uint64_t& out) {
  // The parser stores a whole number without a minus sign as unsigned. Negative numbers and
  // fractions fall through to the string test and are refused there.
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards the
  // limit too.
  if (s.empty() || s.size() > 20) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently. With n at
    // 1844674407370955161, a last digit of 5 still fits, while 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - d) / 10) return false;
    n = n * 10 + d;
  }
  // Written only once the whole text has been read, so a refused seed leaves the caller's value as
  // it was.
  out = n;
  return true;
}

// [] or [speed]: the last finished run again; [speed, seed, record in hex]
// or [speed, seed, record, adFree]: that record.
std::string PlayReplay(const json& args, json&) {
  static const std::string kUsage =
      "\"GameManager.PlayReplay\" takes [], [speed] or [speed, seed, record in hex, adFree]";
  GameManager* gm = Gm();
  int speed = 1;
  // The speed comes first in every form that has arguments, so it is read before the forms are
  // told apart. It must be a JSON integer: 2 is taken, 2.0 is not.
  if (args.is_array() && !args.empty()) {
    if (!args[0].is_number_integer()) return kUsage;
    speed = args[0].get<int>();
  } else if (!args.is_null() && !(args.is_array() && args.empty())) {
    return kUsage;
  }
  runcore::RunSetup setup;
  std::vector<uint8_t> record;
  // A value that is not an array can only be null here, since the branch above has turned the
  // others away.
  if (!args.is_array() || args.size() <= 1) {
    if (!gm->hasLastRun()) return "no run has finished to replay";
    // Setup and record are copied into locals, so whatever starting the replay does to the
    // manager's last run cannot change the arguments it was given.
    setup = gm->lastRunSetup();
    record = gm->lastRunRecord();
  } else {
    // Two elements are refused as well: a seed is of no use without its record.
    if (args.size() < 3 || args.size() > 4) return kUsage;
    if (!SeedArg(args[1], setup.seed)) return "the seed is not a whole number of 64 bits";
    if (!args[2].is_string() || !FromHex(args[2].get<std::string>(), record)) return "the record is not hex";
    // Without the fourth element, adFree keeps the value a new RunSetup starts with.
    if (args.size() == 4) {
      if (!args[3].is_boolean()) return kUsage;
      setup.adFree = args[3].get<bool>();
    }
  }
  // The manager's own reason for refusing a replay becomes the call's error text, which stops a
  // script.
  std::string why;
  if (!gm->PlayReplay(setup, record, speed, &why)) return why;
  return {};
}

// The last finished run: its seed, entitlement, record (hex) and outcome,
// and whether GameOver forced its end (such a record does not replay).
std::string LastRunRecord(const json& args, json& result) {
  if (auto err = NoArgs(args, "GameManager.LastRunRecord"); !err.empty()) return err;
  GameManager* gm = Gm();
  if (!gm->hasLastRun()) {
    // Having no finished run is an answer here, not an error as in PlayReplay. The empty object is
    // not null, so a script's "call" command still prints it.
    result = json::object();
    return {};
  }
  const runcore::RunOutcome& o = gm->lastRunOutcome();
  // The seed goes out as text and the record as hex, the forms PlayReplay accepts, so seed, record
  // and adFree can be passed back to it after a speed.
  result = {{"seed", std::to_string(gm->lastRunSetup().seed)},
            {"adFree", gm->lastRunSetup().adFree},
            {"record", Hex(gm->lastRunRecord())},
            {"score", o.score},
            {"coins", o.coins},
            {"endTick", o.endTick},
            {"forced", gm->lastRunForced()}};
  return {};
}

// A HUD operation; nothing happens while the run has no HUD.
std::function<void()> OnHud(void (GameUI::*op)()) {
  // The HUD is looked up when the call runs, not when its row is registered, so the row follows
  // whichever HUD the manager has by then. Only the member pointer is captured.
  return [op] {
    if (GameUI* ui = Gm()->gameUI) (ui->*op)();
  };
}

// The names are part of the state line's output. A value outside the three enumerators reads as
// "?".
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

// Replaces whatever `out` held. "replay" is null outside a replay and the replay's speed during
// one, a missing fever gauge reads as 0, and the seed is text for the same reason as in SeedArg.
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
      {"tick", gm->core().tick()},
      {"seed", std::to_string(gm->runSeed())},
      {"replay", gm->isReplaying() ? json(gm->replaySpeed()) : json(nullptr)},
  };
}

// The name of a colour setting's symbol.
json SymbolOf(int colorSetting) { return ColorManager::Instance()->GetColorSetting(colorSetting).symbolName; }

// Entries keep the order of the manager's queue, and an empty queue gives an empty array. The
// colour setting is looked up only for a tile whose symbol is shown; otherwise "symbol" is null.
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

// Null means there is no avatar at all; one that exists but is hidden still gets an object, with
// "shown" false.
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

// -1 stands for no joystick, so HudState can pass on a null pointer.
int LitSector(const VariableJoystick* j) { return j ? j->litSector() : -1; }

// The symbol on each sector, null where none is shown.
json SectorSymbols(const VariableJoystick* j) {
  // The array has three entries even without a joystick, so a position in it always means the same
  // sector.
  json out = json::array();
  for (int i = 0; i < 3; ++i) {
    // A missing joystick takes the same path as a sector without a symbol: -1 here, null in the
    // output.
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
  // Only the right layout is tested. When it is missing or inactive, the left one is reported, and
  // the joystick fields below come from the same side.
  const bool rightShown = ui->right && ui->right->activeSelf();
  const VariableJoystick* active = rightShown ? gm->rightJoystick : gm->leftJoystick;
  // Each widget is tested before it is read, so a partly built HUD gives empty texts and false
  // flags. "feverTicket" is null while its label is hidden, which tells that apart from a shown
  // label with empty text.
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

// HasInstance is asked before Instance, so a popup that does not exist is passed over. A missing
// or inactive popup has no key, and with neither shown the part is {}.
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

// The names are what scripts write in "call", so renaming one breaks the scripts that use it.
// OnClickUp, PlayReplay and LastRunRecord are registered directly because they read their own
// arguments or give a result.
void AddRunRows(Registry& registry) {
  registry.AddCalls({
      NoArgCall("GameManager.GameStart", [] { Gm()->GameStart(); }),
      {"GameManager.OnClickUp", OnClickUp},
      IntCall("GameManager.OnSelectIndex",
              [](int v) {
                if (auto err = ColorIndex(v); !err.empty()) return err;
                Gm()->OnSelectIndex(v);
                // Spelled out because the lambda's return type is deduced: both returns must be
                // std::string, and a bare {} would not compile.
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
      {"GameManager.PlayReplay", PlayReplay},
      {"GameManager.LastRunRecord", LastRunRecord},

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
  // The functions are only registered here; each one later fills the JSON value it is handed.
  registry.AddStates({
      {"run", RunState},
      {"tiles", TilesState},
      {"avatar", AvatarState},
      {"hud", HudState},
      {"runPopups", RunPopupsState},
  });
}

}  // namespace chroma::driver
