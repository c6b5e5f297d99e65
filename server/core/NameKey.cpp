/*
 * Builds the uniqueness key of a display name with ICU: normalise, fold case, normalise again. ICU
 * failures are thrown, so no partly built key is returned.
 */
#include "server/core/NameKey.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace chroma::server {

std::string DisplayNameKey(std::string_view utf8Name) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFC data missing: ") + u_errorName(status));
  icu::UnicodeString name = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8Name.data(), static_cast<int32_t>(utf8Name.size())));
  icu::UnicodeString key = nfc->normalize(name, status);
  key.foldCase(U_FOLD_CASE_DEFAULT);
  key = nfc->normalize(key, status);
  // One check covers both normalise calls, since ICU functions do nothing once status holds a
  // failure.
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU normalisation failed: ") + u_errorName(status));
  std::string out;
  key.toUTF8String(out);
  return out;
}

}  // namespace chroma::server
