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

#include "server/service/Service.h"

using namespace chroma::server;

namespace {

const char* const kScriptNames[] = {"Login", "NewBestScore", "RewardCoin", "StartFever", "CoinRevive",
                                    "PurchaseFeverTicket", "TimeRewardCoin", "TimeRewardFever", "DailyReward",
                                    "DailyMissionClear", "DailyMissionReset", "NoSuchScript"};

std::unique_ptr<Service> service;
std::string token, accountId;

void Start() {
  ServerConfig config;
  config.database = ":memory:";
  config.backend.wordSheetPath = CHROMA_SOURCE_DIR "/assets/FilteringSheet.csv";
  config.logLevel = "off";
  std::string error;
  service = Service::Open(config, nullptr, &error);
  if (!service || !service->SeedIfEmpty(CHROMA_SOURCE_DIR "/assets/seed", &error)) {
    std::fprintf(stderr, "fuzz_script_args: %s\n", error.c_str());
    std::abort();
  }
  auto reply = service->router().Handle({"POST", "/v1/auth/custom-id", R"({"CustomId":"fuzz"})", ""});
  auto doc = nlohmann::json::parse(reply.body);
  token = doc["SessionToken"].get<std::string>();
  accountId = doc["AccountId"].get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!service) Start();
  if (size == 0) return 0;
  std::string name = kScriptNames[data[0] % (sizeof kScriptNames / sizeof *kScriptNames)];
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
