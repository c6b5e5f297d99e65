// The display-name check and the word-sheet parser: any bytes as a name
// (after UTF-8 decoding, as the server reads it) and as a word sheet.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/text/NameCheck.h"

using namespace chroma::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const WordFilter filter(std::vector<std::u16string>{u"bad", u"\uc2dc\ubc1c", u"xx"});
  // The first line is a name; the rest is a sheet.
  auto cut = bytes.find('\n');
  std::string_view name = bytes.substr(0, cut);
  std::u16string name16 = Utf8ToUtf16(name);
  (void)CheckText(name16, 10, filter);
  // UTF-16 back to UTF-8 and in again must be lossless for what the decoder made.
  if (Utf8ToUtf16(Utf16ToUtf8(name16)) != name16) std::abort();
  if (cut != std::string_view::npos) {
    auto sheet = WordFilter::FromSheet(bytes.substr(cut + 1));
    (void)sheet.Contains(name16);
    (void)CheckText(name16, 10, sheet);
  }
  return 0;
}
