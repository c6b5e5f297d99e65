/*
 * Bundles pointers to this object's own members, lays the caller's overrides over them and
 * installs the result. The object must therefore outlive the installed services, which is why the
 * destructor removes them if Remove has not been called.
 */
#include "game/platform/headless/HeadlessServices.h"

#include <utility>

namespace chroma {

HouseAdSettings ScriptedHouseAds(unsigned seed) {
  HouseAdSettings s;
  s.scripted = true;
  // Seed 0 is replaced by 1, so both give the same settings.
  s.seed = seed != 0 ? seed : 1;
  return s;
}

HeadlessServices::HeadlessServices(HeadlessServicesOptions options)
    : analytics_(options.analyticsCapacity), ads_(std::move(options.ads)), backend_(options.backend) {}

HeadlessServices::~HeadlessServices() {
  if (installed_) Remove();
}

Services HeadlessServices::services() {
  Services s;
  s.preferences = &prefs_;
  s.backend = backend_;
  s.analytics = &analytics_;
  s.ads = &ads_;
  s.signIn = &signIn_;
  s.os = &os_;
  s.audio = &audio_;
  return s;
}

void HeadlessServices::Install(const Services& overrides) {
  InstallServices(services().With(overrides));
  installed_ = true;
}

void HeadlessServices::Remove() {
  RemoveServices();
  installed_ = false;
}

void HeadlessServices::ScriptSignIn(bool succeed, std::string serverAuthCode) {
  signIn_.succeed = succeed;
  signIn_.authCode = std::move(serverAuthCode);
}

}  // namespace chroma
