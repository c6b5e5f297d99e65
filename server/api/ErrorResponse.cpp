#include "server/api/ErrorResponse.h"

#include <nlohmann/json.hpp>

#include "protocol/RecordsJson.h"

namespace chroma::server {

ApiResponse ErrorResponse(const Error& error) {
  nlohmann::json body =
      protocol::ErrorReply{static_cast<int32_t>(error.code), std::string(ErrorName(error.code)), error.message};
  // A message may quote a client's bytes: invalid UTF-8 is replaced, not thrown on.
  ApiResponse out{protocol::HttpStatusOf(error.code),
                  body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  if (int seconds = protocol::RetryAfterOf(error.code); seconds > 0)
    out.headers.emplace_back("Retry-After", std::to_string(seconds));
  return out;
}

}  // namespace chroma::server
