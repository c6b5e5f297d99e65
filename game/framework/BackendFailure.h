#pragma once
// What the player reads when a call to the game backend fails: one table
// from the wire contract's error codes and the transport's failure kinds to
// localisation terms, with whether trying the same call again can help.
//
// The backend's own message and the transport's text never reach the
// player: they are English, written for developers, and may name hosts or
// internals. They go to the debug log; the player gets the term's text in
// the current language.
#include <string_view>

#include "game/platform/Backend.h"

namespace chroma {

struct BackendFailureText {
  std::string_view term;  // the localisation term of the message
  // Trying the call again later can succeed: the network, a busy or failing
  // server. A refusal (a banned account, too few coins, a request the
  // server cannot read) answers the same way every time.
  bool retry = false;
};

// The text for a failure: by its transport failure when there was no
// answer, else by the backend's error code, else by the HTTP status (a reply
// without a known code: a server error, an answer that could not be read, a
// request refused).
BackendFailureText BackendFailureTextOf(int code, int httpStatus, TransportFailure failure);

// The terms of the buttons of a failure's alert.
inline constexpr std::string_view TERM_RETRY = "name_retry";
inline constexpr std::string_view TERM_OK = "name_ok";

}  // namespace chroma
