// The coin shop's calls (open, close, its three buttons, its timers) and its
// part of the state line: coinShop, while it is shown, with both balances,
// the two claim marks and the two countdown texts.
#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/screens/CoinShopPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

CallRow CoinShopCall(const std::string& operation, void (CoinShopPopup::*op)()) {
  return GuardedCall("CoinShopPopup." + operation, [op] { (CoinShopPopup::Instance()->*op)(); });
}

// A countdown's text while its label is shown, else null.
json TimeText(const Text* label) { return Shown(label) ? json(label->text) : json(nullptr); }

void CoinShopState(json& out) {
  if (!CoinShopPopup::HasInstance() || !Shown(CoinShopPopup::Instance())) {
    out = nullptr;
    return;
  }
  const CoinShopPopup& s = *CoinShopPopup::Instance();
  out = {
      {"coin", s.textCoin ? s.textCoin->text : ""},
      {"feverTicket", s.textFeverTicket ? s.textFeverTicket->text : ""},
      {"coinClaim", Shown(s.objCoinClaim)},
      {"coinTime", TimeText(s.textCoinTime)},
      {"feverClaim", Shown(s.objFeverClaim)},
      {"feverTime", TimeText(s.textFeverTime)},
  };
}

}  // namespace

void AddCoinShopRows(Registry& registry) {
  registry.AddCalls({
      CoinShopCall("Open", &CoinShopPopup::Open),
      CoinShopCall("Close", &CoinShopPopup::Close),
      CoinShopCall("OnClickCoinReward", &CoinShopPopup::OnClickCoinReward),
      CoinShopCall("OnClickFeverReward", &CoinShopPopup::OnClickFeverReward),
      CoinShopCall("OnClickPurchaseFeverTicket", &CoinShopPopup::OnClickPurchaseFeverTicket),
      CoinShopCall("SetTimer", &CoinShopPopup::SetTimer),
  });
  registry.AddStates({{"coinShop", CoinShopState}});
}

}  // namespace chroma::driver
