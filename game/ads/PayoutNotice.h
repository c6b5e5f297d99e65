#pragma once
// What the player sees when the server refused a payout or a spend: why,
// in the player's language, and the balances the server holds (the ones
// the profile now shows), never a figure the game worked out itself.
#include <optional>
#include <string>

namespace chroma {

// The alert's text: why, then the balances when the server told them.
std::string PayoutRefusedText(const std::string& why, std::optional<int> coin, std::optional<int> feverTicket);
// Opens the alert with that text and an "OK".
void ShowPayoutRefused(const std::string& why, std::optional<int> coin, std::optional<int> feverTicket);

}  // namespace chroma
