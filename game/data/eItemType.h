#pragma once
#include <cstdint>

namespace chroma {

// Kinds of catalogue item; the catalogue class of each is its name.
enum class eItemType : int32_t { Body = 0, Face = 1, Effect = 2, Color = 3 };

}  // namespace chroma
