// The one place an error becomes a response: the contract's status for the
// code and the body {"code": N, "error": "Name", "message": "..."}. The router
// and the HTTP front (for requests it cannot read) both answer through it.
#pragma once

#include "server/api/Api.h"
#include "server/core/Error.h"

namespace chroma::server {

ApiResponse ErrorResponse(const Error& error);

}  // namespace chroma::server
