// Base64 (RFC 4648, the standard alphabet, with padding), as run records
// travel in the scripts' arguments. Decoding is strict: no white space, no
// missing or extra padding, no bits set past the last byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::protocol {

std::string EncodeBase64(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);
// The length of the text that encodes `bytes` bytes.
constexpr size_t Base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace chroma::protocol
