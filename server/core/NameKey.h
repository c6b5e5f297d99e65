// The key display names are unique on. Two names that a player reads as the
// same name must not belong to two accounts: "Climber" and "climber", or a
// precomposed "é" and an "e" followed by a combining acute accent. The key is
// the name in Unicode NFC, case-folded (full folding), and in NFC again,
// since folding can undo a composition.
#pragma once

#include <string>
#include <string_view>

namespace chroma::server {

// utf8Name: valid UTF-8 (the JSON reader guarantees it); an invalid sequence
// folds to U+FFFD.
std::string DisplayNameKey(std::string_view utf8Name);

}  // namespace chroma::server
