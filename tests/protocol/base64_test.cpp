// Run records travel as base64: every length round-trips, and the decoder
// takes one text for one byte string only.
#include <gtest/gtest.h>

#include "protocol/Base64.h"

namespace chroma::protocol {
namespace {

TEST(Base64, EveryLengthRoundTripsAndTheKnownVectorsHold) {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < 70; ++n) {
    auto text = EncodeBase64(bytes);
    EXPECT_EQ(text.size(), Base64Length(bytes.size()));
    EXPECT_EQ(DecodeBase64(text), bytes) << text;
    bytes.push_back(static_cast<uint8_t>(n * 37 + 200));
  }
  // RFC 4648's test vectors.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    std::string p = plain;
    EXPECT_EQ(EncodeBase64({p.begin(), p.end()}), encoded);
  }
}

TEST(Base64, TextsThatAreNotStrictlyBase64AreRefused) {
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zh==", "Zm9=", "Zm-v", "Zm_v",
                           "====", "Zg=a"})
    EXPECT_FALSE(DecodeBase64(text)) << text;
}

}  // namespace
}  // namespace chroma::protocol
