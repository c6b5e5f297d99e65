#pragma once
// Base64url without padding, as a token endpoint writes the parts of an ID
// token: the tests' stand-ins for Google's endpoint build their tokens with it.
#include <string>

namespace chroma::testing {

inline std::string Base64Url(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out.push_back(abc[(val >> bits) & 0x3F]);
      bits -= 6;
    }
  }
  if (bits > -6) out.push_back(abc[((val << 8) >> (bits + 8)) & 0x3F]);
  return out;
}

}  // namespace chroma::testing
