/*
 * Builds the text for a refused payout from the reason and the server's balances, and shows it in
 * a one-button alert.
 */
#include "game/ads/PayoutNotice.h"

#include "game/framework/AlertPopup.h"
#include "game/framework/BackendFailure.h"
#include "game/framework/ExtendMethod.h"
#include "game/platform/Localization.h"

namespace chroma {

std::string PayoutRefusedText(const std::string& why, std::optional<int> coin, std::optional<int> feverTicket) {
  std::string text = why;
  // Both balances are needed, as one sentence names them together; with only one known, the reason
  // stands alone.
  if (coin && feverTicket) {
    std::string balance = ExtendMethod::SetParameter(
        ExtendMethod::SetParameter(Localization::Get().GetTranslation("name_balance_now"), "0", std::to_string(*coin)),
        "1", std::to_string(*feverTicket));
    // The line break is added only when a reason precedes the balance.
    text += text.empty() ? balance : "\n" + balance;
  }
  return text;
}

void ShowPayoutRefused(const std::string& why, std::optional<int> coin, std::optional<int> feverTicket) {
  BaseUI<AlertPopup>::Instance()->OpenOneButton(PayoutRefusedText(why, coin, feverTicket), nullptr,
                                                std::string(TERM_OK));
}

}  // namespace chroma
