// An account's export as a reply streamed from the store: the player's own
// (POST /v1/account/export) and support's (the console) alike. The document
// is the AccountExport record's JSON with its two long lists, "Ledger" and
// "AnalyticsEvents", last; it goes out in pieces of about 64 KiB as the
// store's pages are read, so the server's memory does not grow with the
// account's history.
#pragma once

#include <string>

#include "server/api/Api.h"
#include "server/core/Backend.h"

namespace chroma::server {

// A 200 reply whose body the account's export writes; a missing or deleted
// account (AccountNotFound) or too many exports at once (ServerBusy) answer
// in its place. backend must outlive the reply.
ApiResponse StreamedExport(Backend& backend, std::string accountId);

}  // namespace chroma::server
