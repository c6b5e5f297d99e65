#pragma once
// Links the game opens for the player (the support mail, the music author's
// page, the store page) through the OS. One that cannot be opened says so
// in a toast, in the player's language, with the address to use instead: a
// mail link names the address to write to, a web link its address.
#include <functional>
#include <string>
#include <string_view>

namespace chroma {

class Links {
 public:
  static constexpr const char* TERM_LINK_FAIL = "name_link_open_fail";
  static constexpr const char* TERM_MAIL_FAIL = "name_mail_open_fail";

  // Opens `url`; `done`, when set, runs after the toast with the outcome.
  static void Open(const std::string& url, std::function<void(bool opened)> done = {});

  // The toast's text for a link that could not be opened.
  static std::string FailureText(std::string_view url);
};

}  // namespace chroma
