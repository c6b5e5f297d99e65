#include "game/platform/AdNetwork.h"

#include "game/platform/HouseAdNetwork.h"

namespace chroma {

namespace {
IAdNetwork* g_network = nullptr;
}  // namespace

IAdNetwork& AdNetwork::Get() {
  if (g_network) return *g_network;
  // Never destroyed: it may hold scene objects the engine tears down itself.
  static HouseAdNetwork* fallback = new HouseAdNetwork();
  return *fallback;
}

void AdNetwork::Set(IAdNetwork* network) { g_network = network; }

}  // namespace chroma
