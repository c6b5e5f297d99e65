#include "server/api/ErrorResponse.h"

#include <nlohmann/json.hpp>

#include "protocol/RecordsJson.h"

namespace chroma::server {

ApiResponse ErrorResponse(const Error& error) {
  nlohmann::json body = protocol::ErrorReply{static_cast<int32_t>(error.code), std::string(ErrorName(error.code)),
                                             error.message, error.coin, error.feverTicket};
  // A message may quote a client's bytes: invalid UTF-8 is replaced, not thrown on.
  ApiResponse out{protocol::HttpStatusOf(error.code), body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  // The error's own wait (a rate limit's), else the code's advice (a store
  // or rank index that cannot serve now).
  if (error.retryAfter.count() > 0)
    out.headers.emplace_back("Retry-After", std::to_string(error.retryAfter.count()));
  else if (int seconds = protocol::RetryAfterOf(error.code); seconds > 0)
    out.headers.emplace_back("Retry-After", std::to_string(seconds));
  return out;
}

ApiResponse CollectBody(ApiResponse response) {
  if (!response.stream) return response;
  BodyStream stream = std::move(response.stream);
  response.stream = nullptr;
  std::string body;
  ApiResponse instead;
  bool wrote = false;
  bool whole = stream(
      [&](std::string_view piece) {
        wrote = true;
        body.append(piece);
        return true;
      },
      instead);
  if (whole) {
    response.body = std::move(body);
    return response;
  }
  if (!wrote) return instead;
  return ErrorResponse({ErrorCode::Internal, "the reply could not be written whole"});
}

}  // namespace chroma::server
