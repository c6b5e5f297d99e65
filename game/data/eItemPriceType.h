#pragma once
#include <cstdint>

namespace chroma {

// How an item or a reward is paid for. Every catalogue item is priced in coins;
// FeverTicket names the fever-ticket reward of the reward confirmation popup.
enum class eItemPriceType : int32_t { Coin = 0, Daily = 1, FeverTicket = 2 };

}  // namespace chroma
