/*
 * Passes an address to the OS and turns a failed opening into a logged warning and a toast raised
 * through the event hub.
 */
#include "game/framework/Links.h"

#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"

namespace chroma {

namespace {
constexpr std::string_view kMailto = "mailto:";

// The address of a mailto link: what comes before its "?subject=...".
std::string_view MailAddress(std::string_view url) {
  // The caller must have checked the prefix first, since substr throws when url is shorter than
  // it.
  std::string_view rest = url.substr(kMailto.size());
  return rest.substr(0, rest.find('?'));
}
}  // namespace

std::string Links::FailureText(std::string_view url) {
  const bool mail = url.substr(0, kMailto.size()) == kMailto;
  const std::string text = Localization::Get().GetTranslation(mail ? TERM_MAIL_FAIL : TERM_LINK_FAIL);
  return ExtendMethod::SetParameter(text, "0", std::string(mail ? MailAddress(url) : url));
}

void Links::Open(const std::string& url, std::function<void(bool)> done) {
  OS::Get().OpenURL(url, [url, done = std::move(done)](bool opened) {
    if (!opened) {
      // The log gets the link only up to its "?", so a mail's subject stays out of it.
      Debug::LogWarning("the link " + url.substr(0, url.find('?')) + " could not be opened");
      GameEventManager::Instance()->OnEventToast(FailureText(url));
    }
    if (done) done(opened);
  });
}

}  // namespace chroma
