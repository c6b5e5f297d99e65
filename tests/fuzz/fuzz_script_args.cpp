// Script arguments: any bytes as the FunctionParameter of every script,
// through the router with a real session, over an in-memory SQLite store.
// Whatever the argument, the reply is a JSON body with a status the
// contract knows, and the account's balances stay equal to its ledger.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzService.h"
#include "protocol/Contract.h"

using namespace chroma::server;

namespace {

// The contract's scripts, and one name the server does not know.
std::string ScriptNameOf(uint8_t pick) {
  const size_t n = chroma::protocol::kScripts.size() + 1;
  const size_t i = pick % n;
  return i < chroma::protocol::kScripts.size() ? std::string(chroma::protocol::kScripts[i].name) : "NoSuchScript";
}

std::unique_ptr<Service> service;
std::string token, accountId;

void Start() {
  ServerConfig config;
  service = OpenFuzzService("fuzz_script_args", config);
  auto reply = service->router().Handle({"POST", "/v1/auth/custom-id", R"({"CustomId":"fuzz"})", ""});
  auto doc = nlohmann::json::parse(reply.body);
  token = doc["SessionToken"].get<std::string>();
  accountId = doc["AccountId"].get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!service) Start();
  if (size == 0) return 0;
  std::string name = ScriptNameOf(data[0]);
  std::string argument(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string body = "{\"FunctionName\":\"" + name + "\",\"FunctionParameter\":" + argument + "}";
  auto reply = service->router().Handle({"POST", "/v1/scripts/run", body, "Bearer " + token});
  auto doc = nlohmann::json::parse(reply.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    std::fprintf(stderr, "fuzz_script_args: a reply that is not a JSON object: %s\n", reply.body.c_str());
    std::abort();
  }
  if (reply.status != 200 && reply.status != 400 && reply.status != 404) {
    std::fprintf(stderr, "fuzz_script_args: status %d: %s\n", reply.status, reply.body.c_str());
    std::abort();
  }
  auto tx = service->store().Begin(store::TxMode::Read);
  for (const char* currency : {"CO", "FT"})
    if (tx->Balance(accountId, currency) != tx->LedgerSum(accountId, currency)) {
      std::fprintf(stderr, "fuzz_script_args: %s balance != ledger after %s\n", currency, body.c_str());
      std::abort();
    }
  return 0;
}
